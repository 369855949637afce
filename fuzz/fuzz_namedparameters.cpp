#include "db/NamedParameters.h"

#include "FuzzCheck.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A value for every word in the text, a superset of the parameters in it, so that binding cannot fail. The value
// is either "1" or the parameter itself, which leaves the text as it was but for the case of its names.
QHash<QString, QString> valueForEveryWord(const QString& sql, bool itself)
{
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < sql.size();) {
        if (!isNameChar(sql[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < sql.size() && isNameChar(sql[i]))
            ++i;
        const QString name = sql.mid(start, i - start).toLower();
        values.insert(name, itself ? u':' + name : QStringLiteral("1"));
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Without values, binding either finds no parameter and leaves the text as it is, or names a missing one.
    try {
        FUZZ_CHECK(bindParameters(sql, {}) == sql, sql);
    } catch (const std::invalid_argument&) {
    }
    // A value of "1" opens no quote or comment and closes none, so once every parameter is bound none is left.
    const QString bound = bindParameters(sql, valueForEveryWord(sql, false));
    try {
        FUZZ_CHECK(bindParameters(bound, {}) == bound, bound);
    } catch (const std::invalid_argument& error) {
        FUZZ_CHECK(false, bound + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    }
    const QString boundToItself = bindParameters(sql, valueForEveryWord(sql, true));
    FUZZ_CHECK(boundToItself.compare(sql, Qt::CaseInsensitive) == 0, boundToItself);
    return 0;
}
