#include "Statements.h"

#include "db/SqlText.h"

#include <charconv>
#include <cstring>
#include <string_view>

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

void writeBack(QByteArray& text, QStringView decision, qint64 mesa)
{
    // A decision is a plain letter, quoted as it stands; only a text holding a quote, a backslash or more than
    // one ASCII character needs the escaping literal, a text of its own.
    char plain[3] = {'\'', '\0', '\''};
    QByteArray escaped;
    std::string_view literal;
    const char16_t letter = decision.size() == 1 ? decision.front().unicode() : u'\0';
    if (letter != u'\0' && letter < 0x80 && letter != u'\'' && letter != u'\\') {
        plain[1] = static_cast<char>(letter);
        literal = std::string_view(plain, sizeof plain);
    } else {
        escaped = SqlText::stringLiteral(decision.toString()).toUtf8();
        literal = std::string_view(escaped.constData(), static_cast<std::size_t>(escaped.size()));
    }
    char digits[24];
    const std::string_view number(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, mesa).ptr - digits));

    constexpr std::string_view set = "update mesa set status = ";
    constexpr std::string_view where = " where codigo = ";
    constexpr std::string_view guard = " and status <> ";
    const qsizetype at = text.size();
    text.resize(
        at + static_cast<qsizetype>(set.size() + where.size() + guard.size() + 2 * literal.size() + number.size() + 1));
    char* out = text.data() + at;
    const auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    put(set);
    put(literal);
    put(where);
    put(number);
    put(guard);
    put(literal);
    *out = ';';
}

} // namespace Statements
