#include "SqlText.h"

#include <stdexcept>

namespace {

bool isNameStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}

bool isNamePart(QChar c)
{
    return isNameStart(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

// Index just past the literal or quoted identifier that opens at `start`, or the end of the text when it is
// never closed. Inside string literals a backslash escapes the next character, as the server reads them by
// default; inside back-quoted identifiers it is an ordinary character. A doubled quote is an escape in all three.
qsizetype quotedEnd(QStringView sql, qsizetype start)
{
    const QChar quote = sql[start];
    const bool backslashEscapes = quote != u'`';
    for (qsizetype i = start + 1; i < sql.size(); ++i) {
        if (backslashEscapes && sql[i] == u'\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return sql.size();
}

// Length of the quoted text or comment that opens at `i`, or 0 when neither does. Neither parameters nor
// statement separators are looked for inside such a stretch, so callers copy it as it stands.
qsizetype opaqueLength(QStringView sql, qsizetype i)
{
    const qsizetype size = sql.size();
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"' || c == u'`')
        return quotedEnd(sql, i) - i;

    // The server reads "--" as a comment only when a blank or control character follows; "5--1" is arithmetic.
    const bool dashComment =
        c == u'-' && i + 1 < size && sql[i + 1] == u'-' && (i + 2 == size || sql[i + 2].unicode() <= u' ');
    if (dashComment || c == u'#') {
        const qsizetype lineEnd = sql.indexOf(u'\n', i);
        return (lineEnd < 0 ? size : lineEnd) - i;
    }

    if (c == u'/' && i + 1 < size && sql[i + 1] == u'*') {
        const qsizetype close = sql.indexOf(u"*/", i + 2);
        return (close < 0 ? size : close + 2) - i;
    }
    return 0;
}

bool mayOpenOrEnd(QChar c)
{
    switch (c.unicode()) {
    case u'\'':
    case u'"':
    case u'`':
    case u'-':
    case u'#':
    case u'/':
    case u';':
        return true;
    default:
        return false;
    }
}

} // namespace

namespace SqlText {

QString foldWhitespace(const QString& sql)
{
    return sql.simplified();
}

QString bindParameters(const QString& sql, const QHash<QString, QString>& values)
{
    QHash<QString, QString> byName;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byName.insert(it.key().toLower(), it.value());

    QString bound;
    bound.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        // Characters that can open neither a quote, a comment nor a parameter go over in runs: the table list is
        // bound at every tick.
        qsizetype run = i;
        while (run < sql.size() && !mayOpenOrEnd(sql[run]) && sql[run] != u':')
            ++run;
        if (run > i) {
            bound += QStringView(sql).mid(i, run - i);
            i = run;
            continue;
        }
        if (const qsizetype skip = opaqueLength(sql, i)) {
            bound += QStringView(sql).mid(i, skip);
            i += skip;
            continue;
        }
        if (sql[i] == u':' && i + 1 < sql.size() && sql[i + 1] == u':') {
            bound += u"::";
            i += 2;
            continue;
        }
        if (sql[i] == u':' && i + 1 < sql.size() && isNameStart(sql[i + 1])) {
            qsizetype end = i + 2;
            while (end < sql.size() && isNamePart(sql[end]))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            const auto value = byName.constFind(name.toLower());
            if (value == byName.cend())
                throw std::invalid_argument("No value for the SQL parameter :" + name.toStdString());
            // Values are appended as they are and never scanned again, so a value holding ":x" stays text.
            bound += *value;
            i = end;
            continue;
        }
        bound += sql[i];
        ++i;
    }
    return bound;
}

QString dateTimeLiteral(const QDate& date)
{
    return QString::asprintf("'%04d-%02d-%02d 00:00:00'", date.year(), date.month(), date.day());
}

QString stringLiteral(const QString& value)
{
    QString literal;
    literal.reserve(value.size() + 2);
    literal += u'\'';
    for (const QChar c : value) {
        // Doubling the backslash keeps the literal closed under the server's default sql_mode, where "\'"
        // would otherwise escape the closing quote.
        if (c == u'\'' || c == u'\\')
            literal += c;
        literal += c;
    }
    literal += u'\'';
    return literal;
}

QStringList splitStatements(const QString& script)
{
    QStringList statements;
    forEachStatement(script, [&statements](QStringView statement) { statements.append(statement.toString()); });
    return statements;
}

void forEachStatement(QStringView script, const std::function<void(QStringView)>& take)
{
    const auto takePiece = [&take](QStringView piece) {
        const QStringView statement = piece.trimmed();
        if (!statement.isEmpty())
            take(statement);
    };

    qsizetype start = 0;
    qsizetype i = 0;
    while (i < script.size()) {
        // Most characters can neither open a quote or a comment nor end a statement: a script of thousands of
        // lines goes by them without the closer look.
        if (!mayOpenOrEnd(script[i])) {
            ++i;
        } else if (const qsizetype skip = opaqueLength(script, i)) {
            i += skip;
        } else if (script[i] == u';') {
            takePiece(script.mid(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    takePiece(script.mid(start));
}

} // namespace SqlText
