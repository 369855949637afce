#pragma once

#include "IniText.h"

#include <QString>

#include <optional>

// Writes the keys of an INI file on disk, one at a time, by the rules in IniText.h, each saved so that a failure
// never leaves the file half-written. The settings are read elsewhere, whole and once (readSettingsFile).
class IniFileWriter
{
public:
    explicit IniFileWriter(QString path);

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
