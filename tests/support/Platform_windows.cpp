/*
 * Answers Platform's questions for a Windows build, which may run on Windows itself or under wine.
 * No file size limit and no locked folders are offered here: FileSizeLimit and LockedFolder keep
 * no state, ignore their argument and report themselves unset and unlocked, and failure() gives
 * whyNoLockedFolders()'s reason.
 */
#include "Platform.h"

#include <windows.h>

QString Platform::wineVersion()
{
    // Wine's ntdll exports its version; Windows' has no such function.
    static const QString version = [] {
        // ntdll is mapped into every Windows process, so its handle is looked up rather than
        // loaded, and GetModuleHandleW takes no reference to release.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        const FARPROC found = ntdll ? GetProcAddress(ntdll, "wine_get_version") : nullptr;
        if (!found)
            return QString();
        // Through the one function type that any other may be cast to without a warning.
        const auto wineGetVersion = reinterpret_cast<const char*(CDECL*)()>(reinterpret_cast<void (*)()>(found));
        // The static runs this once; later calls return the string found then.
        return QString::fromLatin1(wineGetVersion());
    }();
    return version;
}

QString Platform::whyNoFileSizeLimit()
{
    return QStringLiteral("Windows keeps no limit on the size of the files a process writes (Linux's RLIMIT_FSIZE)");
}

QString Platform::whyNoLockedFolders()
{
    return QStringLiteral("the tests lock a folder by its mode or its immutable flag, which Windows does not have; "
                          "an access list that denies new entries would, and the tests set none");
}

QByteArray Platform::newFileLineEnd()
{
    return QByteArrayLiteral("\r\n");
}

struct Platform::FileSizeLimit::State
{};

Platform::FileSizeLimit::FileSizeLimit(qint64) {}

Platform::FileSizeLimit::~FileSizeLimit() = default;

bool Platform::FileSizeLimit::isSet() const
{
    return false;
}

struct Platform::LockedFolder::State
{};

Platform::LockedFolder::LockedFolder(const QString&) {}

Platform::LockedFolder::~LockedFolder() = default;

bool Platform::LockedFolder::locked() const
{
    return false;
}

QString Platform::LockedFolder::failure() const
{
    return whyNoLockedFolders();
}

void Platform::LockedFolder::unlockAll() {}
