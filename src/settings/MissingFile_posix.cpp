#include "MissingFile.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

bool isMissing(const QString& path)
{
    // stat() follows the links, and says "no such file" only when there is none at their end: a loop, or a folder
    // that may not be searched, fails otherwise.
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) != 0 && errno == ENOENT;
}
