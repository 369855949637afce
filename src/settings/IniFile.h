#pragma once

#include "IniText.h"

#include <QString>

#include <optional>

// An INI file on disk, edited by the rules in IniText.h and saved so that a failure never leaves it half-written.
class IniFile
{
public:
    explicit IniFile(QString path);

    // Writes one key through rewriteFile() (FileRewrite.h), which says how the file is replaced; a key that
    // already holds the value leaves the file untouched. A file without a line end yet, a new one included, gets
    // the platform's (PlatformLineEnd.h).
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
