#include "MissingFile.h"

#include <QDir>

#include <string>

#include <windows.h>

bool isMissing(const QString& path)
{
    // Opened for no access at all, which any file and, with backup semantics, any folder allows, and through its
    // links: only a name that leads nowhere fails with "not found". The path goes in UTF-16, so that a name the
    // ANSI code page cannot spell is asked about as it is.
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}
