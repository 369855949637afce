#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An INI file read and written the way the Windows profile-string functions treat it, so a file shared with
// Windows tools keeps working: section and key names match without regard to case, the first of duplicate
// sections or keys wins, lines starting with ";" are comments, values lose surrounding blanks and one pair of
// matching surrounding quotes, there are no escapes, CRLF and LF are both read, a UTF-8 byte order mark at the
// start is skipped. Writing a key changes only that key's line (or adds one) and keeps every other byte of the
// file and its line ends; writing the value a key already holds changes nothing at all.
//
// A file is UTF-8 when all of its bytes are valid UTF-8, else Windows-1252, the code page the ERP's Windows
// tools write. Values are written in the file's encoding; a character that Windows-1252 cannot hold is written
// as "?", as those tools do.
namespace IniText {

enum class Encoding
{
    Utf8,
    Windows1252
};

// Decided from the whole content: empty and plain ASCII content is UTF-8.
Encoding encodingOf(QByteArrayView content);

QString decoded(QByteArrayView bytes, Encoding encoding);
// Each character, surrogate pair included, that Windows-1252 cannot hold becomes one "?".
QByteArray encoded(QStringView text, Encoding encoding);

// The value of the key, or nothing when the section or key is missing. Cut to maxValueLength characters.
std::optional<QString> value(const QByteArray& content, const QString& section, const QString& key);

// The content with the key set: an existing key's line is rewritten in place, a missing key is added at the
// end of its section, a missing section is added at the end of the file. The line ends of the content are
// kept (LF for empty content). When the key already reads as the value, the content comes back unchanged.
// The content is read, and the new line written, in the given encoding, by default the content's own.
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value);
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value,
                     Encoding encoding);

constexpr int maxValueLength = 2047;

} // namespace IniText

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The key's value, or defaultValue when the file (or a file that cannot be read), the section or the key
    // is missing. A key present with an empty value gives the empty text.
    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;

    // Writes one key; a key that already holds the value leaves the file untouched. A symbolic link stays a
    // link, even one that points to nothing yet: the file it points to is written.
    //
    // Where the folder takes new files, the new content goes to a temporary file beside the old one that is
    // then renamed over it, so a failure never leaves a half-written file; the old file's mode, and its owner
    // and group as far as this process may set them, are kept. A new file is readable and writable by its
    // owner alone (it holds a password). Where the folder takes no new files but the file is writable (an
    // administrator's file in a folder the user may not change), the file is rewritten in place from the
    // first changed byte on, and its old bytes are put back when that fails.
    //
    // The encoding is the one the file had at this object's first write, so that the keys of one save all
    // go in the file's encoding even when an earlier key removed the last byte that told the encodings apart.
    //
    // Any failure, a file whose owner made it read-only included, throws
    // std::runtime_error("Unable to write to " + the full path) and leaves the file as it was.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
    std::optional<IniText::Encoding> m_encoding;
};
