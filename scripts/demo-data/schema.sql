-- The three ERP tables Vortan reads, shaped as the ERP keeps them, with the columns the monitor never looks at
-- left in so the demo looks like the real thing. Loaded into whichever schema is current (no CREATE DATABASE, no
-- USE), so the demo and the tests can each put it where they like.

-- One row: the ERP's working date, which the restaurant moves on when it closes the day, not at midnight.
CREATE TABLE parametros (
    codigo INT NOT NULL PRIMARY KEY,
    databaseatendimento DATE NULL,
    nomeempresa VARCHAR(60) NOT NULL DEFAULT ''
);

-- The restaurant's tables. status is the one letter Vortan maintains; the ERP also writes it (blocking,
-- reserving) and older rows may carry letters Vortan does not know, or none.
CREATE TABLE mesa (
    codigo INT NOT NULL PRIMARY KEY,
    descricao VARCHAR(40) NOT NULL DEFAULT '',
    lugares INT NOT NULL DEFAULT 4,
    status CHAR(1) NULL
);

-- Every item ordered at a table. The monitor counts a table's items by status on the working date every few
-- seconds; the index on (mesa, data, status) answers each count without reading the day's other items.
CREATE TABLE items_atendimento (
    codigo INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    mesa INT NOT NULL,
    data DATE NOT NULL,
    produto VARCHAR(60) NOT NULL,
    quantidade DECIMAL(10, 3) NOT NULL DEFAULT 1,
    valor DECIMAL(10, 2) NOT NULL DEFAULT 0,
    status CHAR(1) NOT NULL,
    KEY items_atendimento_mesa_data_status (mesa, data, status)
);
