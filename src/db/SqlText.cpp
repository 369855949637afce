#include "SqlText.h"

#include <bit>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The scanning below reads a text as UTF-16 (QString) or as UTF-8 (what is sent). Every character it looks for
// is ASCII, and in UTF-8 no byte of a longer character is, so the same steps serve both.
template <typename Char> using View = std::basic_string_view<Char>;

template <typename Char> char16_t unit(Char c)
{
    return static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
}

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
template <typename Char> std::size_t quotedEnd(View<Char> sql, std::size_t start)
{
    const Char quote = sql[start];
    const bool backslashEscapes = quote != Char('`');
    for (std::size_t i = start + 1; i < sql.size(); ++i) {
        if (backslashEscapes && sql[i] == Char('\\')) {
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
template <typename Char> std::size_t opaqueLength(View<Char> sql, std::size_t i)
{
    const std::size_t size = sql.size();
    const Char c = sql[i];
    if (c == Char('\'') || c == Char('"') || c == Char('`'))
        return quotedEnd(sql, i) - i;

    // The server reads "--" as a comment only when a blank or control character follows; "5--1" is arithmetic.
    const bool dashComment =
        c == Char('-') && i + 1 < size && sql[i + 1] == Char('-') && (i + 2 == size || unit(sql[i + 2]) <= u' ');
    if (dashComment || c == Char('#')) {
        const std::size_t lineEnd = sql.find(Char('\n'), i);
        return (lineEnd == View<Char>::npos ? size : lineEnd) - i;
    }

    if (c == Char('/') && i + 1 < size && sql[i + 1] == Char('*')) {
        constexpr Char close[] = {Char('*'), Char('/')};
        const std::size_t end = sql.find(View<Char>(close, 2), i + 2);
        return (end == View<Char>::npos ? size : end + 2) - i;
    }
    return 0;
}

template <typename Char> bool mayOpenOrEnd(Char c)
{
    switch (unit(c)) {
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

// Most characters can neither open a quote or a comment nor end a statement: a script of thousands of lines goes
// by them without the closer look. Returns the index of the next one that can, or the size.
std::size_t nextSpecial(View<char16_t> text, std::size_t from)
{
    while (from < text.size() && !mayOpenOrEnd(text[from]))
        ++from;
    return from;
}

// The script that is sent, in UTF-8, is looked at sixteen bytes at a time where the processor allows: a tick's
// script runs to hundreds of kilobytes, and byte by byte this search was the greater part of the client's work
// per statement.
std::size_t nextSpecial(View<char> text, std::size_t from)
{
#if defined(__SSE2__)
    const auto any = [](__m128i block, char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
    for (; from + 16 <= text.size(); from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(any(block, '\''), any(block, '"')),
                                      _mm_or_si128(any(block, '`'), any(block, '-'))),
                         _mm_or_si128(_mm_or_si128(any(block, '#'), any(block, '/')), any(block, ';')));
        if (const auto mask = static_cast<unsigned int>(_mm_movemask_epi8(hits)))
            return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (from < text.size() && !mayOpenOrEnd(text[from]))
        ++from;
    return from;
}

// Hands each statement of the script to `takePiece`, untrimmed.
template <typename Char, typename TakePiece> void forEachPiece(View<Char> script, const TakePiece& takePiece)
{
    std::size_t start = 0;
    std::size_t i = 0;
    while ((i = nextSpecial(script, i)) < script.size()) {
        if (const std::size_t skip = opaqueLength(script, i)) {
            i += skip;
        } else if (script[i] == Char(';')) {
            takePiece(script.substr(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    takePiece(script.substr(start));
}

View<char16_t> viewOf(QStringView text)
{
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The piece without the white space around it, as QStringView::trimmed() takes it from the same text in UTF-16.
QUtf8StringView trimmedUtf8(View<char> piece)
{
    std::size_t begin = 0;
    std::size_t end = piece.size();
    while (begin < end && isAsciiSpace(piece[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(piece[end - 1]))
        --end;
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (begin < end && (!isAscii(piece[begin]) || !isAscii(piece[end - 1]))) {
        // Other white space (a no-break space, say) is rare enough to be decoded: the blanks cut off are whole
        // characters, so their UTF-8 length is what goes.
        const QString text = QString::fromUtf8(piece.data() + begin, static_cast<qsizetype>(end - begin));
        const QStringView kept = QStringView(text).trimmed();
        const qsizetype leading = kept.isEmpty() ? text.size() : kept.data() - text.data();
        const qsizetype trailing = text.size() - leading - kept.size();
        begin += static_cast<std::size_t>(QStringView(text).first(leading).toUtf8().size());
        end -= static_cast<std::size_t>(QStringView(text).last(trailing).toUtf8().size());
        if (end < begin)
            end = begin;
    }
    return QUtf8StringView(piece.data() + begin, static_cast<qsizetype>(end - begin));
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

    const View<char16_t> text = viewOf(sql);
    QString bound;
    bound.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        // Characters that can open neither a quote, a comment nor a parameter go over in runs: the table list is
        // bound at every tick.
        qsizetype run = i;
        while (run < sql.size() && !mayOpenOrEnd(text[static_cast<std::size_t>(run)]) && sql[run] != u':')
            ++run;
        if (run > i) {
            bound += QStringView(sql).mid(i, run - i);
            i = run;
            continue;
        }
        if (const auto skip = static_cast<qsizetype>(opaqueLength(text, static_cast<std::size_t>(i)))) {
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
    const int year = date.year();
    if (!date.isValid() || year < 0 || year > 9999)
        return QString::asprintf("'%04d-%02d-%02d 00:00:00'", year, date.month(), date.day());
    // Written by hand rather than through a format: the table list's date is bound at every tick.
    char text[] = "'0000-00-00 00:00:00'";
    const auto put = [&text](std::size_t at, int value, std::size_t digits) {
        for (std::size_t i = digits; i-- > 0; value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(1, year, 4);
    put(6, date.month(), 2);
    put(9, date.day(), 2);
    return QString::fromLatin1(text, static_cast<qsizetype>(sizeof text - 1));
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
    forEachPiece(viewOf(script), [&take](View<char16_t> piece) {
        const QStringView statement = QStringView(piece.data(), static_cast<qsizetype>(piece.size())).trimmed();
        if (!statement.isEmpty())
            take(statement);
    });
}

void forEachStatement(QUtf8StringView script, const std::function<void(QUtf8StringView)>& take)
{
    forEachPiece(View<char>(script.data(), static_cast<std::size_t>(script.size())), [&take](View<char> piece) {
        const QUtf8StringView statement = trimmedUtf8(piece);
        if (!statement.isEmpty())
            take(statement);
    });
}

} // namespace SqlText
