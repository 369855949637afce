update mesa set status = 'P' where codigo = 7 and status <> 'P';
update mesa set status = 'O''' where codigo = 8 and status <> 'O''';
update mesa set status = '\\' where codigo = -1 and status <> '\\';
