#include "Statements.h"

#include "db/SqlText.h"

#include <QStringBuilder>

#include <charconv>

namespace {

// One allocation for the whole text, and the number written on the stack: a tick builds one of these for nearly
// every table, and chained QString additions copied the growing text at each step.
template <typename Literal> QString updateText(const Literal& literal, QLatin1String number)
{
    return QLatin1String("update mesa set status = ") % literal % QLatin1String(" where codigo = ") % number %
           QLatin1String(" and status <> ") % literal % u';';
}

} // namespace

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
    char digits[24];
    const QLatin1String number(digits, std::to_chars(digits, digits + sizeof digits, mesa).ptr);
    // A decision is a plain letter, quoted as it stands; only a text holding a quote or a backslash needs the
    // escaping literal, a text of its own.
    if (!decision.contains(u'\'') && !decision.contains(u'\\'))
        return updateText(QLatin1Char('\'') % decision % QLatin1Char('\''), number);
    return updateText(SqlText::stringLiteral(decision), number);
}

} // namespace Statements
