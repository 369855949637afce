#include "Statements.h"

#include "db/SqlText.h"

#include <QStringBuilder>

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
    // One allocation for the whole text: a tick builds one of these for nearly every table, and chained
    // QString additions copied the growing text at each step.
    const QString literal = SqlText::stringLiteral(decision);
    return QLatin1String("update mesa set status = ") % literal % QLatin1String(" where codigo = ") %
           QString::number(mesa) % QLatin1String(" and status <> ") % literal % u';';
}

} // namespace Statements
