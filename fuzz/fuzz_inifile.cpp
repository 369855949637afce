#include "settings/IniText.h"

#include "FuzzCheck.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// The input is the content of a file; when it holds a NUL byte, what follows the last one is instead the value
// to write (as UTF-8). The seed files are plain ERP.INI files and take the fixed values.
namespace {

struct Name
{
    QString section;
    QString key;
};

// What the program writes, in the case it writes it and in another, and a key of another section.
const QList<Name>& writtenNames()
{
    static const QList<Name> names{{QStringLiteral("VORTAN"), QStringLiteral("HOST")},
                                   {QStringLiteral("vortan"), QStringLiteral("Password")},
                                   {QStringLiteral("OTHER"), QStringLiteral("A")}};
    return names;
}

// Every name above and a few more whose values no write of another key may change.
const QList<Name>& watchedNames()
{
    static const QList<Name> names = writtenNames() + QList<Name>{{QStringLiteral("VORTAN"), QStringLiteral("PORT")},
                                                                  {QStringLiteral("OTHER"), QStringLiteral("HOST")},
                                                                  {QStringLiteral("Other"), QStringLiteral("Timer")}};
    return names;
}

bool sameName(const Name& a, const Name& b)
{
    return a.section.compare(b.section, Qt::CaseInsensitive) == 0 && a.key.compare(b.key, Qt::CaseInsensitive) == 0;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// What reading gives back for a written value, by the rules in IniText.h: the line break a value cannot hold
// is written as a blank and a character the file's encoding cannot hold as "?", then the value loses its
// surrounding blanks, one pair of matching quotes, and what lies beyond the maximum length without splitting a
// surrogate pair.
QString expectedReadBack(QString value, IniText::Encoding encoding)
{
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    value = IniText::decoded(IniText::encoded(value, encoding), encoding);
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    value = value.mid(begin, end - begin);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    if (value.size() > IniText::maxValueLength)
        value.truncate(value[IniText::maxValueLength - 1].isHighSurrogate() ? IniText::maxValueLength - 1
                                                                            : IniText::maxValueLength);
    return value;
}

// The file's lines, each with its line end: "\n", "\r\n", or for the last line "\r" or nothing.
QList<QByteArray> linesOf(const QByteArray& content)
{
    QList<QByteArray> lines;
    qsizetype begin = 0;
    while (begin < content.size()) {
        const qsizetype lf = content.indexOf('\n', begin);
        const qsizetype next = lf < 0 ? content.size() : lf + 1;
        lines.append(content.sliced(begin, next - begin));
        begin = next;
    }
    return lines;
}

QByteArray lineEndOf(const QByteArray& line)
{
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (line.endsWith('\n'))
        return QByteArrayLiteral("\n");
    if (line.endsWith('\r'))
        return QByteArrayLiteral("\r");
    return {};
}

// The line end a file uses, taken from its first line; LF when no line has one.
QByteArray fileLineEnd(const QByteArray& content)
{
    const qsizetype lf = content.indexOf('\n');
    return lf > 0 && content[lf - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QString describe(const QByteArray& before, const Name& name, const QString& value, const QByteArray& after)
{
    return QStringLiteral("writing [%1] %2 = \"%3\"\nbefore: %4\nafter:  %5")
        .arg(name.section, name.key, value, QString::fromLatin1(before.toPercentEncoding(" =[];\"'")),
             QString::fromLatin1(after.toPercentEncoding(" =[];\"'")));
}

void checkWrite(const QByteArray& before, const Name& name, const QString& value)
{
    const QByteArray after = IniText::withValue(before, name.section, name.key, value);
    // Only a failing check pays for the description.
    const auto what = [&] { return describe(before, name, value, after); };

    // A key that already reads as the value is not written at all.
    if (IniText::value(before, name.section, name.key) == value) {
        FUZZ_CHECK(after == before, what());
        return;
    }

    // Reading goes by the whole file's encoding, and a Windows-1252 file whose every byte that is no UTF-8 was on
    // the line replaced is UTF-8 afterwards: its other lines, the new one included, may then read otherwise.
    const IniText::Encoding encoding = IniText::encodingOf(before);
    if (IniText::encodingOf(after) == encoding) {
        const std::optional<QString> readBack = IniText::value(after, name.section, name.key);
        FUZZ_CHECK(readBack == expectedReadBack(value, encoding),
                   what() + QStringLiteral("\nread back: ") + readBack.value_or(QStringLiteral("(missing)")));
        // Writing the same value again finds the line just written and leaves it as it is.
        FUZZ_CHECK(IniText::withValue(after, name.section, name.key, value) == after, what());
        for (const Name& other : watchedNames()) {
            if (!sameName(other, name)) {
                FUZZ_CHECK(IniText::value(after, other.section, other.key) ==
                               IniText::value(before, other.section, other.key),
                           what() + QStringLiteral("\nchanged: [%1] %2").arg(other.section, other.key));
            }
        }
    } else {
        FUZZ_CHECK(encoding == IniText::Encoding::Windows1252, what());
    }

    // Every other line keeps its bytes and its line end: the key's line is replaced where it was, or it is added
    // with the file's line end, after a new section header at the end when it needs one. Both are written in the
    // file's encoding.
    const QByteArray keyLine =
        IniText::encoded(QString(name.key + u'=' + QString(value).replace(u'\r', u' ').replace(u'\n', u' ')), encoding);
    const QList<QByteArray> oldLines = linesOf(before);
    const QList<QByteArray> newLines = linesOf(after);
    if (IniText::value(before, name.section, name.key)) {
        FUZZ_CHECK(newLines.size() == oldLines.size(), what());
        int changed = 0;
        for (qsizetype i = 0; i < oldLines.size(); ++i) {
            if (newLines[i] != oldLines[i]) {
                ++changed;
                FUZZ_CHECK(newLines[i] == keyLine + lineEndOf(oldLines[i]), what());
            }
        }
        FUZZ_CHECK(changed <= 1, what());
        return;
    }

    const QByteArray eol = fileLineEnd(before);
    const qsizetype added = newLines.size() - oldLines.size();
    FUZZ_CHECK(added == 1 || added == 2, what());
    qsizetype at = 0;
    while (at < oldLines.size() && newLines[at] == oldLines[at])
        ++at;
    // A last line without a line end gets one when a line goes after it. A lone CR there is already read as the
    // line end, and is kept, so it only needs the LF that completes it.
    if (at == oldLines.size() - 1 && !oldLines[at].endsWith('\n') &&
        newLines[at] == oldLines[at] + (oldLines[at].endsWith('\r') ? QByteArrayLiteral("\n") : eol))
        ++at;
    QList<QByteArray> inserted;
    if (added == 2) {
        FUZZ_CHECK(at == oldLines.size(), what());
        inserted.append('[' + IniText::encoded(name.section, encoding) + ']' + eol);
    }
    inserted.append(keyLine + eol);
    FUZZ_CHECK(newLines.mid(at, added) == inserted, what());
    FUZZ_CHECK(newLines.mid(at + added) == oldLines.mid(at), what());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.lastIndexOf('\0');
    const QByteArray content = nul < 0 ? input : input.first(nul);
    const QList<QString> values = nul < 0 ? QList<QString>{QStringLiteral("db.local"), QString()}
                                          : QList<QString>{QString::fromUtf8(input.sliced(nul + 1))};

    for (const Name& name : watchedNames()) {
        const std::optional<QString> found = IniText::value(content, name.section, name.key);
        FUZZ_CHECK(!found || found->size() <= IniText::maxValueLength, *found);
    }
    for (const Name& name : writtenNames()) {
        for (const QString& value : values)
            checkWrite(content, name, value);
    }
    return 0;
}
