-- A restaurant of 30 tables in the middle of service, on today's working date. Between them the tables carry
-- every letter Vortan knows and a few it does not, and their items cover every combination the monitor tells
-- apart. Item statuses: 'A' and 'X' are the two the monitor counts; 'C' (closed, paid) and 'E' (cancelled)
-- it must ignore. Items on other days must not count either.
--
--  table  letter  today's A / X items (others)  letter after the first tick
--    1      L       -     (yesterday A, tomorrow A)  L
--    2      L       2 A                              C
--    3      L       1 X                              F
--    4      L       1 A, 2 X                         P
--    5      C       3 A                              C
--    6      C       -     (today C, C)               L
--    7      C       2 X                              F
--    8      F       3 X                              F
--    9      F       -     (yesterday A, X)           L
--   10      F       1 A, 1 X                         P
--   11      P       1 A, 1 X                         P
--   12      P       2 X                              P
--   13      P       1 A                              C
--   14      P       -     (yesterday X)              L
--   15      O       -     (last week A)              O
--   16      O       2 A                              C
--   17      O       1 X                              F
--   18      O       1 A, 1 X                         P
--   19      B       1 A, 1 X                         B
--   20      B       -                                B
--   21      R       1 A                              R
--   22      R       -                                R
--   23      S       1 A, 1 X                         P
--   24      S       2 A                              S
--   25      S       1 X                              F
--   26      S       -                                S
--   27      L       -     (today C, E, E)            L
--   28      Z       1 A                              Z (unknown: left alone)
--   29      l       1 A, 1 X                         l (unknown: lower case is not L)
--   30      NULL    1 X                              NULL (no letter at all)

SET @hoje = CURDATE();
SET @ontem = @hoje - INTERVAL 1 DAY;
SET @amanha = @hoje + INTERVAL 1 DAY;
SET @semana = @hoje - INTERVAL 7 DAY;

INSERT INTO parametros (codigo, databaseatendimento, nomeempresa) VALUES (1, @hoje, 'Restaurante Demo');

INSERT INTO mesa (codigo, descricao, lugares, status) VALUES
    (1, 'Mesa 01 - Salao', 4, 'L'),
    (2, 'Mesa 02 - Salao', 4, 'L'),
    (3, 'Mesa 03 - Salao', 2, 'L'),
    (4, 'Mesa 04 - Salao', 6, 'L'),
    (5, 'Mesa 05 - Salao', 4, 'C'),
    (6, 'Mesa 06 - Salao', 4, 'C'),
    (7, 'Mesa 07 - Salao', 2, 'C'),
    (8, 'Mesa 08 - Salao', 4, 'F'),
    (9, 'Mesa 09 - Salao', 4, 'F'),
    (10, 'Mesa 10 - Salao', 8, 'F'),
    (11, 'Mesa 11 - Varanda', 4, 'P'),
    (12, 'Mesa 12 - Varanda', 4, 'P'),
    (13, 'Mesa 13 - Varanda', 2, 'P'),
    (14, 'Mesa 14 - Varanda', 4, 'P'),
    (15, 'Mesa 15 - Varanda', 4, 'O'),
    (16, 'Mesa 16 - Varanda', 6, 'O'),
    (17, 'Mesa 17 - Varanda', 4, 'O'),
    (18, 'Mesa 18 - Varanda', 4, 'O'),
    (19, 'Mesa 19 - Varanda', 4, 'B'),
    (20, 'Mesa 20 - Varanda', 4, 'B'),
    (21, 'Mesa 21 - Mezanino', 10, 'R'),
    (22, 'Mesa 22 - Mezanino', 6, 'R'),
    (23, 'Mesa 23 - Mezanino', 4, 'S'),
    (24, 'Mesa 24 - Mezanino', 4, 'S'),
    (25, 'Mesa 25 - Mezanino', 2, 'S'),
    (26, 'Mesa 26 - Mezanino', 4, 'S'),
    (27, 'Mesa 27 - Bar', 2, 'L'),
    (28, 'Mesa 28 - Bar', 2, 'Z'),
    (29, 'Mesa 29 - Bar', 2, 'l'),
    (30, 'Mesa 30 - Bar', 2, NULL);

INSERT INTO items_atendimento (mesa, data, produto, quantidade, valor, status) VALUES
    (1, @ontem, 'Chopp 300 ml', 2, 12.90, 'A'),
    (1, @amanha, 'Feijoada', 4, 54.90, 'A'),
    (2, @hoje, 'Coxinha', 2, 8.50, 'A'),
    (2, @hoje, 'Guarana lata', 2, 7.00, 'A'),
    (3, @hoje, 'Moqueca de peixe', 1, 72.50, 'X'),
    (4, @hoje, 'Picanha na chapa', 1, 89.00, 'A'),
    (4, @hoje, 'Caipirinha', 3, 22.00, 'X'),
    (4, @hoje, 'Agua mineral', 2, 5.50, 'X'),
    (5, @hoje, 'Feijoada', 2, 54.90, 'A'),
    (5, @hoje, 'Suco de laranja', 1, 11.00, 'A'),
    (5, @hoje, 'Chopp 300 ml', 1, 12.90, 'A'),
    (6, @hoje, 'Pastel de queijo', 3, 9.00, 'C'),
    (6, @hoje, 'Guarana lata', 1, 7.00, 'C'),
    (7, @hoje, 'Brigadeiro', 4, 6.00, 'X'),
    (7, @hoje, 'Pudim de leite', 1, 14.00, 'X'),
    (8, @hoje, 'Picanha na chapa', 2, 89.00, 'X'),
    (8, @hoje, 'Chopp 300 ml', 4, 12.90, 'X'),
    (8, @hoje, 'Agua mineral', 1, 5.50, 'X'),
    (9, @ontem, 'Moqueca de peixe', 1, 72.50, 'A'),
    (9, @ontem, 'Caipirinha', 2, 22.00, 'X'),
    (10, @hoje, 'Feijoada', 6, 54.90, 'A'),
    (10, @hoje, 'Suco de laranja', 6, 11.00, 'X'),
    (11, @hoje, 'Coxinha', 1, 8.50, 'A'),
    (11, @hoje, 'Chopp 300 ml', 2, 12.90, 'X'),
    (12, @hoje, 'Pastel de queijo', 2, 9.00, 'X'),
    (12, @hoje, 'Guarana lata', 2, 7.00, 'X'),
    (13, @hoje, 'Pudim de leite', 1, 14.00, 'A'),
    (14, @ontem, 'Caipirinha', 2, 22.00, 'X'),
    (15, @semana, 'Agua mineral', 1, 5.50, 'A'),
    (16, @hoje, 'Moqueca de peixe', 1, 72.50, 'A'),
    (16, @hoje, 'Suco de laranja', 2, 11.00, 'A'),
    (17, @hoje, 'Brigadeiro', 2, 6.00, 'X'),
    (18, @hoje, 'Picanha na chapa', 1, 89.00, 'A'),
    (18, @hoje, 'Chopp 300 ml', 2, 12.90, 'X'),
    (19, @hoje, 'Feijoada', 1, 54.90, 'A'),
    (19, @hoje, 'Guarana lata', 1, 7.00, 'X'),
    (21, @hoje, 'Caipirinha', 10, 22.00, 'A'),
    (23, @hoje, 'Coxinha', 3, 8.50, 'A'),
    (23, @hoje, 'Chopp 300 ml', 3, 12.90, 'X'),
    (24, @hoje, 'Pastel de queijo', 2, 9.00, 'A'),
    (24, @hoje, 'Agua mineral', 2, 5.50, 'A'),
    (25, @hoje, 'Pudim de leite', 2, 14.00, 'X'),
    (27, @hoje, 'Chopp 300 ml', 1, 12.90, 'C'),
    (27, @hoje, 'Coxinha', 1, 8.50, 'E'),
    (27, @hoje, 'Brigadeiro', 2, 6.00, 'E'),
    (28, @hoje, 'Caipirinha', 1, 22.00, 'A'),
    (29, @hoje, 'Chopp 300 ml', 1, 12.90, 'A'),
    (29, @hoje, 'Agua mineral', 1, 5.50, 'X'),
    (30, @hoje, 'Guarana lata', 1, 7.00, 'X');
