#include "TableStatus.h"

#include <array>

namespace {

constexpr char16_t noDecision = 0;

struct Rule
{
    char16_t status;
    // The decision for: A and X items, A items only, X items only, no items.
    std::array<char16_t, 4> decision;
};

// Kept as one table so that it can be read against the ERP's own rules line by line.
constexpr std::array<Rule, 8> rules{{
    {u'L', {u'P', u'C', u'F', u'L'}},
    {u'C', {u'P', u'C', u'F', u'L'}},
    {u'F', {u'P', u'C', u'F', u'L'}},
    {u'P', {u'P', u'C', u'P', u'L'}},
    {u'O', {u'P', u'C', u'F', u'O'}},
    {u'B', {u'B', u'B', u'B', u'B'}},
    {u'R', {u'R', u'R', u'R', u'R'}},
    {u'S', {u'P', u'S', u'F', noDecision}},
}};

} // namespace

std::optional<QChar> decideTableStatus(QStringView status, qint64 countA, qint64 countX)
{
    // A status the rules do not know, such as a lower-case letter, is never corrected: that is for the ERP.
    if (status.size() != 1)
        return std::nullopt;
    const bool hasA = countA > 0;
    const bool hasX = countX > 0;
    const int column = hasA ? (hasX ? 0 : 1) : (hasX ? 2 : 3);
    for (const Rule& rule : rules) {
        if (rule.status == status.front()) {
            const char16_t decision = rule.decision[column];
            if (decision == noDecision)
                return std::nullopt;
            return QChar(decision);
        }
    }
    return std::nullopt;
}
