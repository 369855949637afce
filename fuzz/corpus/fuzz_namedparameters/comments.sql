-- don't;
select 1 # it's; here
; /* a; 'b */ select `a;b` from t; select 5--1;select 'x\'; y';