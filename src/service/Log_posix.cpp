/*
 * Sends log lines to standard error, flushed after each one. It adds the journal prefix only when
 * JOURNAL_STREAM names the very file that standard error is.
 */
#include "Log.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

Log Log::standardError()
{
    struct stat status = {};
    const bool journal =
        fstat(STDERR_FILENO, &status) == 0 && namesStream(qgetenv("JOURNAL_STREAM"), status.st_dev, status.st_ino);
    return Log(journal, [](const QByteArray& line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
}
