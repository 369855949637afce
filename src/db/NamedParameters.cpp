#include "NamedParameters.h"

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

// Index just past the literal or quoted identifier that opens at `start`, or the end of the text when it is never
// closed. Inside string literals a backslash escapes the next character, as the server reads them by default;
// inside back-quoted identifiers it is an ordinary character. A doubled quote is an escape in all three.
qsizetype quotedEnd(const QString& sql, qsizetype start)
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

// Index just past the quoted text or comment that opens at `i`, or `i` itself when neither does: no parameter is
// looked for inside such a stretch.
qsizetype skipQuoteOrComment(const QString& sql, qsizetype i)
{
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"' || c == u'`')
        return quotedEnd(sql, i);
    // The server reads "--" as a comment only when a blank or control character follows; "5--1" is arithmetic.
    const QStringView rest = QStringView(sql).mid(i);
    const bool dashComment = rest.startsWith(u"--") && (rest.size() == 2 || rest[2].unicode() <= u' ');
    if (dashComment || c == u'#') {
        const qsizetype lineEnd = sql.indexOf(u'\n', i);
        return lineEnd < 0 ? sql.size() : lineEnd;
    }
    if (rest.startsWith(u"/*")) {
        const qsizetype end = sql.indexOf(u"*/", i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return i;
}

} // namespace

QString bindParameters(const QString& sql, const QHash<QString, QString>& values)
{
    QHash<QString, QString> byName;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        byName.insert(it.key().toLower(), it.value());

    QString bound;
    qsizetype i = 0;
    while (i < sql.size()) {
        if (const qsizetype end = skipQuoteOrComment(sql, i); end > i) {
            bound += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (QStringView(sql).mid(i).startsWith(u"::")) {
            bound += u"::";
            i += 2;
        } else if (sql[i] == u':' && i + 1 < sql.size() && isNameStart(sql[i + 1])) {
            qsizetype nameEnd = i + 2;
            while (nameEnd < sql.size() && isNamePart(sql[nameEnd]))
                ++nameEnd;
            const QString name = sql.mid(i + 1, nameEnd - i - 1);
            const auto value = byName.constFind(name.toLower());
            if (value == byName.cend())
                throw std::invalid_argument("No value for the SQL parameter :" + name.toStdString());
            // The value goes in as it is and is never scanned again, so a value holding ":x" stays text.
            bound += *value;
            i = nameEnd;
        } else {
            bound += sql[i];
            ++i;
        }
    }
    return bound;
}
