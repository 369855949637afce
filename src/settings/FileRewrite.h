#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Rewrites a file so that a failure never leaves it half-written: edit gets the file's bytes (none for a file that
// does not exist yet) and returns those it must hold; when they are the same, the file is left untouched. Each
// platform does it its own way, in a file of its own.
//
// POSIX (FileRewrite_posix.cpp): a symbolic link stays a link, even one that points to nothing yet: the file it
// points to is written. Where the folder takes new files, the new content goes to a temporary file beside the old
// one that is then renamed over it; the old file's mode, and its owner and group as far as this process may set
// them, are kept. A new file is readable and writable by its owner alone (it holds a password).
//
// Windows (FileRewrite_windows.cpp): the new content goes to a temporary file beside the old one, which then
// replaces it whole (ReplaceFileW), keeping its access list and attributes; a new file is moved into place and
// takes its folder's access list, as the files of the ERP's own tools do. A file another program holds open is
// reported as such.
//
// On both, where the folder takes no new files but the file is writable (an administrator's file in a folder the
// user may not change), the file is rewritten in place from the first changed byte on, and its old bytes are put
// back when that fails. Any failure, a file its owner made read-only included, throws
// std::runtime_error("Unable to write to " + the full path ...) and leaves the file as it was.
void rewriteFile(const QString& path, const std::function<QByteArray(const QByteArray& content)>& edit);
