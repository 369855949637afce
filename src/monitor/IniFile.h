#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// An INI file read and written the way the Windows profile-string functions treat it, so a file shared with
// Windows tools keeps working: section and key names match without regard to case, the first of duplicate
// sections or keys wins, lines starting with ";" are comments, values lose surrounding blanks and one pair of
// matching surrounding quotes, there are no escapes, CRLF and LF are both read. Writing a key changes only
// that key's line (or adds one) and keeps every other byte of the file and its line ends.
//
// Bytes are decoded as UTF-8 when they are valid UTF-8, else as Windows-1252; values are written as UTF-8.
namespace IniText {

// The value of the key, or nothing when the section or key is missing. Cut to maxValueLength characters.
std::optional<QString> value(const QByteArray& content, const QString& section, const QString& key);

// The content with the key set: an existing key's line is rewritten in place, a missing key is added at the
// end of its section, a missing section is added at the end of the file. The line ends of the content are
// kept (LF for empty content).
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value);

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

    // Writes one key. The new content goes to a temporary file beside the old one that is then renamed over
    // it, so a failure never leaves a half-written file. The old file's permissions are kept; a new file is
    // readable and writable by its owner alone (it holds a password). Any failure, a read-only file
    // included, throws std::runtime_error("Unable to write to " + the full path) and leaves the file as it was.
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};
