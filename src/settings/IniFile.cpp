#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

QByteArray lineEndOf(const QByteArray& content)
{
    const qsizetype lf = content.indexOf('\n');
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

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value)
{
    return withValue(content, section, key, value, encodingOf(content));
}

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value,
                     Encoding encoding)
{
    const QList<Line> lines = splitLines(content);
    const Location found = locate(content, lines, section, key, encoding);
    // A line that already reads as the value keeps its bytes: rewriting it would lose its spelling (case,
    // blanks, quotes) and the tail of a value longer than what is read.
    if (found.keyLine >= 0 && cleanValue(found.rawValue) == value)
        return content;

    const QByteArray eol = lineEndOf(content);
    // A line break inside the value would turn its tail into a line of its own.
    QString flatValue = value;
    flatValue.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray keyLine = encoded(QString(key + u'=' + flatValue), encoding);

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

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return defaultValue;
    return IniText::value(content, section, key).value_or(defaultValue);
}

namespace {

bool writeAllAt(int fd, QByteArrayView bytes, qsizetype offset)
{
    while (offset < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        offset += written;
    }
    return true;
}

void syncDirectory(const QByteArray& dir)
{
    // Makes the rename itself durable; a file system that cannot sync a directory has lost nothing by it.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray folderOf(const QByteArray& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : absolutePath.first(slash);
}

// The file an absolute path names once every symbolic link on its end is followed, a link that points to
// nothing yet included; nothing for a loop of links.
std::optional<QByteArray> followLinks(QByteArray path)
{
    // The kernel's own limit for following links.
    constexpr int maxLinks = 40;
    for (int followed = 0; followed <= maxLinks; ++followed) {
        struct stat status = {};
        // Whatever keeps the path from being examined shows again, as a failure, when it is used.
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return path;
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
        if (size < 0 || size == link.size())
            return std::nullopt;
        link.truncate(size);
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    return std::nullopt;
}

// Owner and group first: changing them clears the set-user-ID and set-group-ID bits that the mode then brings
// back. Only root may give a file to another owner, and others only to their own groups; what the process may
// not set stays as the new file has it.
bool takeOverOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return false;
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            return false;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced
{
    Yes,
    FolderRefused,
    Failed
};

Replaced replaceThroughTemporaryFile(const QByteArray& target, const QByteArray& content, const struct stat* old)
{
    QByteArray tempName = target + ".XXXXXX";
    const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? Replaced::FolderRefused : Replaced::Failed;
    bool written = writeAllAt(fd, content, 0) &&
                   (old ? takeOverOwnerAndMode(fd, *old) : ::fchmod(fd, S_IRUSR | S_IWUSR) == 0) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(tempName.constData(), target.constData()) != 0) {
        ::unlink(tempName.constData());
        return Replaced::Failed;
    }
    syncDirectory(folderOf(target));
    return Replaced::Yes;
}

// Writes only from the first changed byte on, so the lines before the key never change at all.
bool rewriteInPlace(const QByteArray& target, const QByteArray& before, const QByteArray& after)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype from = 0;
    while (from < before.size() && from < after.size() && before[from] == after[from])
        ++from;
    bool written =
        writeAllAt(fd, after, from) && ::ftruncate(fd, static_cast<off_t>(after.size())) == 0 && ::fsync(fd) == 0;
    if (!written) {
        // A file system that filled up or a size limit hit halfway leaves part of the change behind; the old
        // bytes take no more room than they had.
        writeAllAt(fd, before, from);
        ::ftruncate(fd, static_cast<off_t>(before.size()));
        ::fsync(fd);
    }
    written = ::close(fd) == 0 && written;
    return written;
}

} // namespace

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString shownPath = QFileInfo(m_path).absoluteFilePath();
    const auto failure = [&shownPath] {
        return std::runtime_error(QString(QStringLiteral("Unable to write to ") + shownPath).toStdString());
    };

    // Renaming over a symbolic link would replace the link, not update the file it points to.
    const std::optional<QByteArray> target = followLinks(QFile::encodeName(shownPath));
    if (!target)
        throw failure();

    struct stat old = {};
    const bool exists = ::stat(target->constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw failure();
    QByteArray content;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            throw failure();
        QFile file(QFile::decodeName(*target));
        if (!file.open(QIODevice::ReadOnly))
            throw failure();
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw failure();
    }
    if (!m_encoding)
        m_encoding = IniText::encodingOf(content);
    const QByteArray updated = IniText::withValue(content, section, key, value, *m_encoding);
    if (exists && updated == content)
        return;
    // Root passes access() whatever the mode, yet a file its owner made read-only is meant to stay as it is.
    if (exists && (!(old.st_mode & S_IWUSR) || ::access(target->constData(), W_OK) != 0))
        throw failure();

    switch (replaceThroughTemporaryFile(*target, updated, exists ? &old : nullptr)) {
    case Replaced::Yes:
        return;
    case Replaced::FolderRefused:
        if (exists && rewriteInPlace(*target, content, updated))
            return;
        throw failure();
    case Replaced::Failed:
        throw failure();
    }
}
