#pragma once

#include "IniText.h"

#include <QString>

#include <optional>

// An INI file on disk, edited by the rules in IniText.h and saved so that a failure never leaves it half-written.
class IniFile
{
public:
    explicit IniFile(QString path);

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
