#include "FileRewrite.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <windows.h>

namespace {

struct HandleCloser
{
    void operator()(HANDLE handle) const
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

Handle openFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool isOpen(const Handle& handle)
{
    return handle.get() != INVALID_HANDLE_VALUE;
}

// The ERP's tools may hold the file open; they let others read it, and a save must not stop them.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// On failure, error holds why the file could not be opened (0 for a failed read).
std::optional<QByteArray> readAll(const std::wstring& path, DWORD& error)
{
    const Handle file = openFile(path, GENERIC_READ, shareAll, OPEN_EXISTING);
    error = isOpen(file) ? 0 : GetLastError();
    if (!isOpen(file))
        return std::nullopt;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 64 * 1024 * 1024)
        return std::nullopt;
    QByteArray content(qsizetype(size.QuadPart), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < content.size()) {
        DWORD read = 0;
        if (!ReadFile(file.get(), content.data() + done, DWORD(content.size() - done), &read, nullptr))
            return std::nullopt;
        if (read == 0)
            break;
        done += read;
    }
    content.truncate(done);
    return content;
}

bool writeAllAt(HANDLE file, QByteArrayView bytes, qsizetype offset)
{
    LARGE_INTEGER position = {};
    position.QuadPart = offset;
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        return false;
    while (offset < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + offset, DWORD(bytes.size() - offset), &written, nullptr) || written == 0)
            return false;
        offset += written;
    }
    return SetEndOfFile(file) != 0;
}

enum class Written
{
    Yes,
    FolderRefused, // the folder takes no new file
    Failed,
};

// The content in a new file beside the target, flushed to the disk; its name is given back.
Written writeTemporaryFile(const std::wstring& folder, const QByteArray& content, std::wstring& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name =
            folder + L"\\~vortan-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
        Handle file = openFile(name, GENERIC_WRITE, 0, CREATE_NEW);
        if (!isOpen(file)) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS)
                continue;
            return error == ERROR_ACCESS_DENIED ? Written::FolderRefused : Written::Failed;
        }
        const bool written = writeAllAt(file.get(), content, 0) && FlushFileBuffers(file.get());
        if (!written) {
            // Closed before it can be deleted.
            file.reset();
            DeleteFileW(name.c_str());
            return Written::Failed;
        }
        return Written::Yes;
    }
    return Written::Failed;
}

// Writes only from the first changed byte on, and puts the old bytes back when that fails.
bool rewriteInPlace(const std::wstring& target, const QByteArray& before, const QByteArray& after)
{
    const Handle file = openFile(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!isOpen(file))
        return false;
    qsizetype from = 0;
    while (from < before.size() && from < after.size() && before[from] == after[from])
        ++from;
    if (writeAllAt(file.get(), after, from) && FlushFileBuffers(file.get()))
        return true;
    writeAllAt(file.get(), before, from);
    FlushFileBuffers(file.get());
    return false;
}

} // namespace

void rewriteFile(const QString& path, const std::function<QByteArray(const QByteArray& content)>& edit)
{
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const auto failure = [&shownPath](const QString& why = {}) {
        return std::runtime_error(
            (QStringLiteral("Unable to write to ") + shownPath + (why.isEmpty() ? QString() : u' ' + why))
                .toStdString());
    };
    const auto heldOpen = [&failure] {
        return failure(QStringLiteral("(another program has it open: close it and try again)"));
    };
    const auto isHeldOpen = [](DWORD error) {
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    };
    const std::wstring target = shownPath.toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(shownPath).absolutePath()).toStdWString();

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
        throw failure();
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw failure();
    QByteArray content;
    if (exists) {
        DWORD error = 0;
        const std::optional<QByteArray> read = readAll(target, error);
        if (!read)
            throw isHeldOpen(error) ? heldOpen() : failure();
        content = *read;
    }
    const QByteArray updated = edit(content);
    if (exists && updated == content)
        return;
    // A file its owner made read-only is meant to stay as it is.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        throw failure();

    std::wstring temporary;
    switch (writeTemporaryFile(folder, updated, temporary)) {
    case Written::Yes:
        break;
    case Written::FolderRefused:
        if (exists && rewriteInPlace(target, content, updated))
            return;
        throw failure();
    case Written::Failed:
        throw failure();
    }

    if (!exists) {
        // A new file takes its folder's access list; one that another program made meanwhile is not overwritten.
        if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
            return;
        DeleteFileW(temporary.c_str());
        throw failure();
    }
    // The old file's attributes (hidden, system, archive...) go onto the new one first: ReplaceFileW keeps them
    // itself on Windows, but a replacement done as two renames (wine's) would lose them.
    constexpr DWORD settable =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    SetFileAttributesW(temporary.c_str(), attributes & settable);
    // ReplaceFileW keeps the old file's access list and creation time. Given a backup name, it leaves the old file
    // there whatever step fails, so that it can be put back. The name must be free: a backup deleted while another
    // program holds the file open lingers until that program closes it.
    std::wstring backup;
    for (int attempt = 0; attempt < 100 && backup.empty(); ++attempt) {
        const std::wstring candidate = temporary + L"." + std::to_wstring(attempt) + L".old";
        if (GetFileAttributesW(candidate.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            backup = candidate;
    }
    if (backup.empty()) {
        DeleteFileW(temporary.c_str());
        throw failure();
    }
    if (ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                     nullptr)) {
        DeleteFileW(backup.c_str());
        return;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2)
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    DeleteFileW(temporary.c_str());
    if (isHeldOpen(error) || error == ERROR_UNABLE_TO_REMOVE_REPLACED)
        throw heldOpen();
    throw failure();
}
