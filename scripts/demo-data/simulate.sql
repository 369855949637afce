-- A busy floor in small steps: each call of simulate_step() does one thing a waiter, a cashier or the host
-- would do through the ERP, picked at random, and returns one line saying what it did. The demo calls it every
-- second and a half, so Vortan has real work on every tick.
--
-- Items: an order adds 'A' items, serving turns an 'A' into 'X', cancelling turns an 'A' into 'E', closing a
-- bill turns all of a table's 'A' and 'X' items into 'C'. Only 'A' and 'X' count for the monitor.
-- Tables: the host seats walk-ins (L -> O), receives reservations (R -> O), reserves (L -> R), blocks (L -> B),
-- sets tables to S (L or C -> S) and puts them back in service (B, R or S -> L). The monitor decides every other
-- change of letter from the items. Letters are compared as bytes: the ERP's collation ignores case, and the
-- lower-case 'l' of an old row is not a free table. Tables with letters the monitor does not know, or none,
-- keep them.
--
-- Loaded into whichever schema is current; it reads the working date from parametros.

DROP PROCEDURE IF EXISTS simulate_step;

DELIMITER //

CREATE PROCEDURE simulate_step()
BEGIN
    DECLARE today DATE;
    DECLARE chosen INT;
    DECLARE item INT;
    DECLARE items INT;
    DECLARE product INT;
    DECLARE dice DOUBLE DEFAULT RAND();
    DECLARE said VARCHAR(200) DEFAULT NULL;

    SET today = (SELECT databaseatendimento FROM parametros ORDER BY codigo LIMIT 1);

    IF dice < 0.22 THEN
        -- Guests order one to three items; blocked and reserved tables take no orders, and guests just
        -- seated are the likeliest to order next.
        SET chosen = (SELECT codigo FROM mesa WHERE status IS NULL OR BINARY status NOT IN ('B', 'R')
                      ORDER BY RAND() * IF(BINARY status = 'O', 4, 1) DESC LIMIT 1);
        IF chosen IS NOT NULL THEN
            SET items = 1 + FLOOR(RAND() * 3);
            SET said = CONCAT('mesa ', chosen, ': ', items, ' item(s) ordered (A)');
            WHILE items > 0 DO
                SET product = 1 + FLOOR(RAND() * 12);
                INSERT INTO items_atendimento (mesa, data, produto, quantidade, valor, status)
                VALUES (chosen, today,
                        ELT(product, 'Feijoada', 'Picanha na chapa', 'Moqueca de peixe', 'Coxinha',
                            'Pastel de queijo', 'Caipirinha', 'Chopp 300 ml', 'Guarana lata', 'Suco de laranja',
                            'Agua mineral', 'Brigadeiro', 'Pudim de leite'),
                        1 + FLOOR(RAND() * 3),
                        ELT(product, 54.90, 89.00, 72.50, 8.50, 9.00, 22.00, 12.90, 7.00, 11.00, 5.50, 6.00, 14.00),
                        'A');
                SET items = items - 1;
            END WHILE;
        END IF;
    ELSEIF dice < 0.44 THEN
        -- An open item is served.
        SET item = (SELECT codigo FROM items_atendimento WHERE data = today AND BINARY status = 'A'
                    ORDER BY RAND() LIMIT 1);
        IF item IS NOT NULL THEN
            UPDATE items_atendimento SET status = 'X' WHERE codigo = item;
            SET said = (SELECT CONCAT('mesa ', mesa, ': ', produto, ' served (A -> X)')
                        FROM items_atendimento WHERE codigo = item);
        END IF;
    ELSEIF dice < 0.49 THEN
        -- An open item is cancelled before it is served.
        SET item = (SELECT codigo FROM items_atendimento WHERE data = today AND BINARY status = 'A'
                    ORDER BY RAND() LIMIT 1);
        IF item IS NOT NULL THEN
            UPDATE items_atendimento SET status = 'E' WHERE codigo = item;
            SET said = (SELECT CONCAT('mesa ', mesa, ': ', produto, ' cancelled (A -> E)')
                        FROM items_atendimento WHERE codigo = item);
        END IF;
    ELSEIF dice < 0.67 THEN
        -- A table pays: every open item of the day is closed. Tables served in full are the likeliest to pay.
        SET chosen = (SELECT mesa FROM items_atendimento WHERE data = today AND BINARY status IN ('A', 'X')
                      GROUP BY mesa ORDER BY RAND() * IF(SUM(BINARY status = 'A') = 0, 4, 1) DESC LIMIT 1);
        IF chosen IS NOT NULL THEN
            UPDATE items_atendimento SET status = 'C'
            WHERE mesa = chosen AND data = today AND BINARY status IN ('A', 'X');
            SET said = CONCAT('mesa ', chosen, ': bill closed, ', ROW_COUNT(), ' item(s) (A, X -> C)');
        END IF;
    ELSEIF dice < 0.74 THEN
        SET chosen = (SELECT codigo FROM mesa WHERE BINARY status = 'L' ORDER BY RAND() LIMIT 1);
        IF chosen IS NOT NULL THEN
            UPDATE mesa SET status = 'O' WHERE codigo = chosen;
            SET said = CONCAT('mesa ', chosen, ': guests seated (L -> O)');
        END IF;
    ELSEIF dice < 0.78 THEN
        SET chosen = (SELECT codigo FROM mesa WHERE BINARY status = 'R' ORDER BY RAND() LIMIT 1);
        IF chosen IS NOT NULL THEN
            UPDATE mesa SET status = 'O' WHERE codigo = chosen;
            SET said = CONCAT('mesa ', chosen, ': the party with the reservation arrived (R -> O)');
        END IF;
    ELSEIF dice < 0.83 THEN
        -- A few tables at a time, so the floor never fills up with them.
        IF (SELECT COUNT(*) FROM mesa WHERE BINARY status = 'R') < 4 THEN
            SET chosen = (SELECT codigo FROM mesa WHERE BINARY status = 'L' ORDER BY RAND() LIMIT 1);
            IF chosen IS NOT NULL THEN
                UPDATE mesa SET status = 'R' WHERE codigo = chosen;
                SET said = CONCAT('mesa ', chosen, ': reserved (L -> R)');
            END IF;
        END IF;
    ELSEIF dice < 0.87 THEN
        IF (SELECT COUNT(*) FROM mesa WHERE BINARY status = 'B') < 3 THEN
            SET chosen = (SELECT codigo FROM mesa WHERE BINARY status = 'L' ORDER BY RAND() LIMIT 1);
            IF chosen IS NOT NULL THEN
                UPDATE mesa SET status = 'B' WHERE codigo = chosen;
                SET said = CONCAT('mesa ', chosen, ': blocked (L -> B)');
            END IF;
        END IF;
    ELSEIF dice < 0.91 THEN
        IF (SELECT COUNT(*) FROM mesa WHERE BINARY status = 'S') < 3 THEN
            SET chosen = (SELECT codigo FROM mesa WHERE BINARY status IN ('L', 'C') ORDER BY RAND() LIMIT 1);
            IF chosen IS NOT NULL THEN
                SET said = (SELECT CONCAT('mesa ', chosen, ': set to S (', status, ' -> S)')
                            FROM mesa WHERE codigo = chosen);
                UPDATE mesa SET status = 'S' WHERE codigo = chosen;
            END IF;
        END IF;
    ELSE
        SET chosen = (SELECT codigo FROM mesa WHERE BINARY status IN ('B', 'R', 'S') ORDER BY RAND() LIMIT 1);
        IF chosen IS NOT NULL THEN
            SET said = (SELECT CONCAT('mesa ', chosen, ': back in service (', status, ' -> L)')
                        FROM mesa WHERE codigo = chosen);
            UPDATE mesa SET status = 'L' WHERE codigo = chosen;
        END IF;
    END IF;

    SELECT COALESCE(said, 'nothing to do this time') AS step;
END//

DELIMITER ;
