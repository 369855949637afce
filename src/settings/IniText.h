#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The keys of the section as they are written, in the order of the file, each name once (the first spelling, as
// the first key of a name is the one read). Empty when the section is missing.
QStringList keys(const QByteArray& content, const QString& section);

// The content with the key set: an existing key's line is rewritten in place, a missing key is added at the
// end of its section, a missing section is added at the end of the file. The line ends of the content are
// kept; content that has none yet (empty, or one line) gets lineEndIfNone, by default LF. When the key already
// reads as the value, the content comes back unchanged. The content is read, and the new line written, in the
// given encoding, by default the content's own.
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value);
QByteArray withValue(const QByteArray& content, const QString& section, const QString& key, const QString& value,
                     Encoding encoding, QByteArrayView lineEndIfNone);

constexpr int maxValueLength = 2047;

} // namespace IniText
