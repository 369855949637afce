#include "db/SqlText.h"

#include "FuzzCheck.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace {

// What is left of a script once splitting has had its say: every separator, and white space, which splitting
// trims around statements and skips where a statement holds nothing else. Separators inside quotes go too,
// on both sides alike.
QString withoutSeparatorsAndSpace(const QString& text)
{
    QString kept;
    for (const QChar c : text) {
        if (c != u';' && !c.isSpace())
            kept += c;
    }
    return kept;
}

// Nothing in such a script can hide a ";": no quote opens and no comment starts.
bool isPlain(const QString& script)
{
    for (const QChar c : script) {
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'#')
            return false;
    }
    return !script.contains(u"--") && !script.contains(u"/*");
}

QStringList splitPlain(const QString& script)
{
    QStringList statements;
    for (const QString& piece : script.split(u';')) {
        const QString statement = piece.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

bool isNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// A value for every word in the script, a superset of the parameters in it, so that binding cannot fail. The
// value is either "1" or the parameter itself, which leaves the script as it was but for the case of its names.
QHash<QString, QString> valueForEveryWord(const QString& script, bool itself)
{
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < script.size();) {
        if (!isNameChar(script[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < script.size() && isNameChar(script[i]))
            ++i;
        const QString name = script.mid(start, i - start).toLower();
        values.insert(name, itself ? u':' + name : QStringLiteral("1"));
    }
    return values;
}

QString shown(const QStringList& list)
{
    return u'[' + list.join(QStringLiteral("] [")) + u']';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString script = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList statements = SqlText::splitStatements(script);

    qsizetype searchFrom = 0;
    for (const QString& statement : statements) {
        FUZZ_CHECK(!statement.trimmed().isEmpty(), shown(statements));
        FUZZ_CHECK(statement == statement.trimmed(), statement);
        // Each statement is a stretch of the script, in the order of the script, none overlapping the next.
        const qsizetype at = script.indexOf(statement, searchFrom);
        FUZZ_CHECK(at >= 0, statement);
        searchFrom = at + statement.size();
        // A statement starts where the script is outside any quote or comment and holds no separator of its
        // own, so on its own it splits into just itself.
        FUZZ_CHECK(SqlText::splitStatements(statement) == QStringList{statement}, statement);
    }
    // The statements sent are split from the script's bytes as they are: each is the UTF-8 of its UTF-16 twin.
    QStringList fromBytes;
    SqlText::forEachStatement(QUtf8StringView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                              [&fromBytes](QUtf8StringView statement) { fromBytes.append(statement.toString()); });
    FUZZ_CHECK(fromBytes == statements, shown(fromBytes) + QStringLiteral(" for ") + shown(statements));
    FUZZ_CHECK(withoutSeparatorsAndSpace(statements.join(QString())) == withoutSeparatorsAndSpace(script),
               shown(statements));
    if (isPlain(script))
        FUZZ_CHECK(statements == splitPlain(script),
                   shown(statements) + QStringLiteral(" for ") + shown(splitPlain(script)));

    // Without values, binding either finds no parameter and leaves the text as it is, or names a missing one.
    try {
        FUZZ_CHECK(SqlText::bindParameters(script, {}) == script, script);
    } catch (const std::invalid_argument&) {
    }
    // A bound parameter stands outside quotes and comments and its value here opens none, so binding cannot move
    // a separator in or out of one: the statements stay as many.
    const QString bound = SqlText::bindParameters(script, valueForEveryWord(script, false));
    FUZZ_CHECK(SqlText::splitStatements(bound).size() == statements.size(), bound);
    const QString boundToItself = SqlText::bindParameters(script, valueForEveryWord(script, true));
    FUZZ_CHECK(boundToItself.compare(script, Qt::CaseInsensitive) == 0, boundToItself);
    return 0;
}
