#include "IniText.h"

#include "OneLine.h"

#include <QList>
#include <QStringDecoder>

namespace {

// Byte offsets of one line: [begin, end) is its text, [end, next) its line end ("\n", "\r\n" or nothing).
struct Line
{
    qsizetype begin;
    qsizetype end;
    qsizetype next;
};

QList<Line> splitLines(const QByteArray& content)
{
    QList<Line> lines;
    // The byte order mark belongs to no line, so it neither hides the first line's text nor is lost with it.
    qsizetype begin = content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (begin < content.size()) {
        const qsizetype lf = content.indexOf('\n', begin);
        const qsizetype next = lf < 0 ? content.size() : lf + 1;
        qsizetype end = lf < 0 ? content.size() : lf;
        if (end > begin && content.at(end - 1) == '\r')
            --end;
        lines.append({begin, end, next});
        begin = next;
    }
    return lines;
}

// A file's own line end; one that has none yet gets the one given.
QByteArray lineEndOf(const QByteArray& content, QByteArrayView lineEndIfNone)
{
    const qsizetype lf = content.indexOf('\n');
    if (lf < 0)
        return lineEndIfNone.toByteArray();
    return lf > 0 && content.at(lf - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

// 0x80-0x9F are the only bytes where Windows-1252 differs from Latin-1; the five it leaves undefined pass
// through unchanged as Windows itself does, both ways.
constexpr char16_t windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[i] = byte >= 0x80 && byte < 0xA0 ? QChar(windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

char encodeWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (windows1252High[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

enum class LineKind
{
    Other,
    Section,
    Key
};

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QString name;
    QString rawValue;
};

ParsedLine parseLine(QStringView bytesAsText)
{
    const QStringView text = trimBlanks(bytesAsText);
    if (text.startsWith(u';'))
        return {};
    if (text.startsWith(u'[')) {
        // A "[" without its "]" is no section header, Windows then takes the line as an ordinary one.
        const qsizetype close = text.indexOf(u']');
        if (close >= 0)
            return {LineKind::Section, text.sliced(1, close - 1).toString(), {}};
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return {};
    return {LineKind::Key, trimBlanks(text.first(equals)).toString(), text.sliced(equals + 1).toString()};
}

QString cleanValue(QStringView raw)
{
    QStringView value = trimBlanks(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    if (value.size() > IniText::maxValueLength) {
        qsizetype length = IniText::maxValueLength;
        if (value.at(length - 1).isHighSurrogate())
            --length;
        value.truncate(length);
    }
    return value.toString();
}

// Where a key is, or where it would go. Only the first section of a name counts, as only the first key of a
// name within it does.
struct Location
{
    qsizetype sectionLine = -1;
    qsizetype keyLine = -1;
    qsizetype lastKeyLine = -1; // the section header while the section has no key
    QString rawValue;
};

Location locate(const QByteArray& content, const QList<Line>& lines, const QString& section, const QString& key,
                IniText::Encoding encoding)
{
    const QStringView wantedKey = trimBlanks(key);
    Location found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines.at(i);
        const ParsedLine parsed =
            parseLine(IniText::decoded(QByteArrayView(content).sliced(line.begin, line.end - line.begin), encoding));
        if (parsed.kind == LineKind::Section) {
            if (found.sectionLine >= 0)
                break;
            if (sameName(parsed.name, section))
                found.sectionLine = found.lastKeyLine = i;
        } else if (parsed.kind == LineKind::Key && found.sectionLine >= 0) {
            found.lastKeyLine = i;
            if (sameName(parsed.name, wantedKey)) {
                found.keyLine = i;
                found.rawValue = parsed.rawValue;
                break;
            }
        }
    }
    return found;
}

// What ends the content's last line: a lone CR already counts as a line end to the reader, so only its LF is
// missing; adding a whole line end after it would leave a CR in that line's value.
QByteArray lineEndCompleting(const QByteArray& content, const QByteArray& eol)
{
    return content.endsWith('\r') ? QByteArray("\n") : eol;
}

} // namespace

namespace IniText {

Encoding encodingOf(QByteArrayView content)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding only happens when its result is taken.
    const QString text = utf8.decode(content);
    return utf8.hasError() ? Encoding::Windows1252 : Encoding::Utf8;
}

QString decoded(QByteArrayView bytes, Encoding encoding)
{
    if (encoding == Encoding::Windows1252)
        return decodeWindows1252(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

QByteArray encoded(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t c : text.toUcs4())
        bytes += encodeWindows1252(c);
    return bytes;
}

std::optional<QString> value(const QByteArray& content, const QString& section, const QString& key)
{
    const Location found = locate(content, splitLines(content), section, key, encodingOf(content));
    if (found.keyLine < 0)
        return std::nullopt;
    return cleanValue(found.rawValue);
}

QStringList keys(const QByteArray& content, const QString& section)
{
    const Encoding encoding = encodingOf(content);
    QStringList names;
    bool inSection = false;
    for (const Line& line : splitLines(content)) {
        const ParsedLine parsed =
            parseLine(decoded(QByteArrayView(content).sliced(line.begin, line.end - line.begin), encoding));
        if (parsed.kind == LineKind::Section) {
            if (inSection)
                break;
            inSection = sameName(parsed.name, section);
        } else if (parsed.kind == LineKind::Key && inSection && !names.contains(parsed.name, Qt::CaseInsensitive)) {
            names.append(parsed.name);
        }
    }
    return names;
}

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value)
{
    return withValue(content, section, key, value, encodingOf(content), "\n");
}

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value,
                     Encoding encoding, QByteArrayView lineEndIfNone)
{
    const QList<Line> lines = splitLines(content);
    const Location found = locate(content, lines, section, key, encoding);
    // A line that already reads as the value keeps its bytes: rewriting it would lose its spelling (case,
    // blanks, quotes) and the tail of a value longer than what is read.
    if (found.keyLine >= 0 && cleanValue(found.rawValue) == value)
        return content;

    const QByteArray eol = lineEndOf(content, lineEndIfNone);
    const QByteArray keyLine = encoded(QString(key + u'=' + oneLine(value)), encoding);

    if (found.keyLine >= 0) {
        const Line& line = lines.at(found.keyLine);
        return content.first(line.begin) + keyLine + content.sliced(line.end);
    }
    if (found.sectionLine >= 0) {
        const Line& after = lines.at(found.lastKeyLine);
        QByteArray result = content.first(after.next);
        if (!result.endsWith('\n'))
            result += lineEndCompleting(result, eol);
        return result + keyLine + eol + content.sliced(after.next);
    }
    QByteArray result = content;
    if (!result.isEmpty() && !result.endsWith('\n'))
        result += lineEndCompleting(result, eol);
    return result + '[' + encoded(section, encoding) + ']' + eol + keyLine + eol;
}

} // namespace IniText
