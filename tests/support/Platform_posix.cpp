/*
 * Answers Platform's questions for a POSIX build: never under wine, "\n" line ends, and both the
 * file size limit and locked folders offered. FileSizeLimit and LockedFolder each own a State that
 * holds a ::FileSizeLimit or an UnwritableDirectory, made in the constructor from the given size
 * or path and gone with the object, and forward every call to it.
 */
#include "Platform.h"

#include "FileSizeLimit.h"
#include "UnwritableDirectory.h"

#include <sys/resource.h>

QString Platform::wineVersion()
{
    return {};
}

QString Platform::whyNoFileSizeLimit()
{
    rlimit current = {};
    // Reading the limit is the whole probe; the value read is not used.
    if (::getrlimit(RLIMIT_FSIZE, &current) != 0)
        return QStringLiteral("the limit on the size of the files a process writes (RLIMIT_FSIZE) cannot be read");
    return {};
}

QString Platform::whyNoLockedFolders()
{
    // A folder's mode, or for root its immutable flag: a system that refuses both fails the test that needs them.
    return {};
}

QByteArray Platform::newFileLineEnd()
{
    return QByteArrayLiteral("\n");
}

struct Platform::FileSizeLimit::State
{
    // The qint64 size is cast to rlim_t, the type the limit takes.
    explicit State(qint64 bytes) : limit(static_cast<rlim_t>(bytes)) {}
    ::FileSizeLimit limit;
};

Platform::FileSizeLimit::FileSizeLimit(qint64 bytes) : m_state(std::make_unique<State>(bytes)) {}

Platform::FileSizeLimit::~FileSizeLimit() = default;

bool Platform::FileSizeLimit::isSet() const
{
    return m_state->limit.isSet();
}

struct Platform::LockedFolder::State
{
    explicit State(const QString& path) : directory(path) {}
    UnwritableDirectory directory;
};

Platform::LockedFolder::LockedFolder(const QString& path) : m_state(std::make_unique<State>(path)) {}

Platform::LockedFolder::~LockedFolder() = default;

bool Platform::LockedFolder::locked() const
{
    return m_state->directory.locked();
}

QString Platform::LockedFolder::failure() const
{
    return m_state->directory.failure();
}

void Platform::LockedFolder::unlockAll()
{
    UnwritableDirectory::unlockAll();
}
