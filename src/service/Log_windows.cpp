#include "Log.h"

#include <cstdio>

Log Log::standardError()
{
    // No journal reads a console: the lines go as they are, in UTF-8 as on Linux.
    return Log(false, [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
}
