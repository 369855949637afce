#include "Statements.h"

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

QString dateTimeLiteral(const QDate& date)
{
    return QStringLiteral("'%1 00:00:00'").arg(date.toString(QStringLiteral("yyyy-MM-dd")));
}

QString writeBack(QChar decision, qint64 mesa)
{
    // A quote or a backslash is doubled so that the letter stays one literal.
    const QString letter(decision == u'\'' || decision == u'\\' ? 2 : 1, decision);
    return QStringLiteral("update mesa set status = '") % letter % QStringLiteral("' where codigo = ") %
           QString::number(mesa) % QStringLiteral(" and status <> '") % letter % u'\'';
}

} // namespace Statements
