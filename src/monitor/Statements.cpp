#include "Statements.h"

#include "db/SqlText.h"

namespace Statements {

const char* const workingDateQuery = "select databaseatendimento from parametros";

// Kept in the layout the query has always had; it is folded to one line before it is sent.
const char* const tableListQuery =
    R"sql(select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from items_atendimento i where i.status = "A" and i.mesa = mesa.codigo
 and i.data = :data) qtdea,
(select count(codigo) qtde from items_atendimento i where i.status = "X" and i.mesa = mesa.codigo
 and i.data = :data) qtdex
from mesa
order by mesa.codigo)sql";

QString writeBack(const QString& decision, qint64 mesa)
{
    const QString literal = SqlText::stringLiteral(decision);
    return QStringLiteral("update mesa set status = ") + literal + QStringLiteral(" where codigo = ") +
           QString::number(mesa) + QStringLiteral(" and status <> ") + literal + u';';
}

} // namespace Statements
