#pragma once

#include <QString>

// Whether nothing is at the path, nor at the end of its links: a file nobody made yet. A path that leads to
// something that cannot be read (a folder, a loop of links, a folder on the way that may not be searched, a file
// without the rights to it) is not missing. Each platform asks its own file system, in a file of its own:
// MissingFile_posix.cpp, MissingFile_windows.cpp.
bool isMissing(const QString& path);
