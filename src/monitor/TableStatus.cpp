#include "TableStatus.h"

#include <array>
#include <string_view>

namespace {

struct Rule
{
    char16_t status;
    // The decision for: A and X items, A items only, X items only, no items. An empty entry leaves the table alone.
    std::array<std::u16string_view, 4> decision;
};

// Kept as one table so that it can be read against the ERP's own rules line by line.
constexpr std::array<Rule, 8> rules{{
    {u'L', {u"P", u"C", u"F", u"L"}},
    {u'C', {u"P", u"C", u"F", u"L"}},
    {u'F', {u"P", u"C", u"F", u"L"}},
    {u'P', {u"P", u"C", u"P", u"L"}},
    {u'O', {u"P", u"C", u"F", u"O"}},
    {u'B', {u"B", u"B", u"B", u"B"}},
    {u'R', {u"R", u"R", u"R", u"R"}},
    {u'S', {u"P", u"S", u"F", u""}},
}};

} // namespace

QString NewTableStatus(QStringView status, qint64 countA, qint64 countX)
{
    // A status the rules do not know, such as a lower-case letter, is never corrected: that is for the ERP.
    if (status.size() != 1)
        return {};
    const bool hasA = countA > 0;
    const bool hasX = countX > 0;
    const int column = hasA ? (hasX ? 0 : 1) : (hasX ? 2 : 3);

    for (const Rule& rule : rules) {
        if (rule.status == status.front().unicode()) {
            // The decisions are static text: a tick decides every table, and a copy of each would be an
            // allocation per row.
            const std::u16string_view decision = rule.decision[column];
            return decision.empty() ? QString()
                                    : QString::fromRawData(reinterpret_cast<const QChar*>(decision.data()),
                                                           static_cast<qsizetype>(decision.size()));
        }
    }
    return {};
}
