create table mesa (
  codigo int primary key,
  status char(1) default ';'
);
insert into mesa values (1, 'L'), (2, NULL);
select :a, a::b, ':x', "say \"hi :a\"";;
  
