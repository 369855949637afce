select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from items_atendimento i where i.status = "A" and i.mesa = mesa.codigo
 and i.data = :data) qtdea,
(select count(codigo) qtde from items_atendimento i where i.status = "X" and i.mesa = mesa.codigo
 and i.data = :data) qtdex
from mesa
order by mesa.codigo