#include "FileRewrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAllAt(int fd, QByteArrayView bytes, qsizetype offset)
{
    while (offset < bytes.size()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data() + offset, static_cast<size_t>(bytes.size() - offset), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        offset += written;
    }
    return true;
}

void syncDirectory(const QByteArray& dir)
{
    // Makes the rename itself durable; a file system that cannot sync a directory has lost nothing by it.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QByteArray folderOf(const QByteArray& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : absolutePath.first(slash);
}

// The same file named from its folder's canonical path, which holds no link, "." or "..": QSaveFile reads a ".."
// as text, which after a linked folder leads elsewhere. Nothing for a folder that cannot be examined.
std::optional<QByteArray> inCanonicalFolder(const QByteArray& path)
{
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(folderOf(path).constData(), nullptr),
                                                             &std::free);
    if (!folder)
        return std::nullopt;
    const QByteArray canonical(folder.get());
    return (canonical == "/" ? QByteArray() : canonical) + path.sliced(path.lastIndexOf('/'));
}

// The file an absolute path names once every symbolic link on its end is followed, a link that points to
// nothing yet included, in its canonical folder; nothing for a loop of links.
std::optional<QByteArray> followLinks(QByteArray path)
{
    // The kernel's own limit for following links.
    constexpr int maxLinks = 40;
    for (int followed = 0; followed <= maxLinks; ++followed) {
        struct stat status = {};
        // Whatever keeps the path from being examined shows again, as a failure, when it is used.
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return inCanonicalFolder(path);
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), link.data(), static_cast<size_t>(link.size()));
        if (size < 0 || size == link.size())
            return std::nullopt;
        link.truncate(size);
        path = link.startsWith('/') ? link : folderOf(path) + '/' + link;
    }
    return std::nullopt;
}

// Owner and group first: changing them clears the set-user-ID and set-group-ID bits that the mode then brings
// back. Only root may give a file to another owner, and others only to their own groups; what the process may
// not set stays as the new file has it.
bool takeOverOwnerAndMode(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            return false;
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            return false;
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

enum class Replaced
{
    Yes,
    FolderRefused,
    Failed
};

Replaced replaceThroughTemporaryFile(const QByteArray& target, const QByteArray& content, const struct stat* old)
{
    QSaveFile file(QFile::decodeName(target));
    if (!file.open(QIODevice::WriteOnly)) {
        // Why the open failed is not in QSaveFile's interface: the folder itself tells.
        const bool refused =
            ::access(folderOf(target).constData(), W_OK | X_OK) != 0 && (errno == EACCES || errno == EPERM);
        return refused ? Replaced::FolderRefused : Replaced::Failed;
    }
    const int fd = file.handle();
    // QSaveFile gives a new file whatever the umask leaves; it is made private before the password is in it.
    bool written = old || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // QSaveFile's commit renames even when its buffer never reached the file.
    written = written && file.write(content) == content.size() && file.flush();
    // QSaveFile keeps neither owner, group nor set-ID bits. After the write, which clears the set-ID bits when
    // anyone but root writes.
    written = written && (!old || takeOverOwnerAndMode(fd, *old));
    // QSaveFile ignores a failed sync.
    if (!written || ::fsync(fd) != 0)
        file.cancelWriting();
    if (!file.commit())
        return Replaced::Failed;
    // QSaveFile syncs the file but not the folder that records the rename.
    syncDirectory(folderOf(target));
    return Replaced::Yes;
}

// Writes only from the first changed byte on, so the lines before the key never change at all. QSaveFile's
// direct-write fallback truncates the file first and has no old bytes to put back when the write fails.
bool rewriteInPlace(const QByteArray& target, const QByteArray& before, const QByteArray& after)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype from = 0;
    while (from < before.size() && from < after.size() && before[from] == after[from])
        ++from;
    bool written =
        writeAllAt(fd, after, from) && ::ftruncate(fd, static_cast<off_t>(after.size())) == 0 && ::fsync(fd) == 0;
    if (!written) {
        // A file system that filled up or a size limit hit halfway leaves part of the change behind; the old
        // bytes take no more room than they had.
        writeAllAt(fd, before, from);
        ::ftruncate(fd, static_cast<off_t>(before.size()));
        ::fsync(fd);
    }
    written = ::close(fd) == 0 && written;
    return written;
}

} // namespace

void rewriteFile(const QString& path, const std::function<QByteArray(const QByteArray& content)>& edit)
{
    const QString shownPath = QFileInfo(path).absoluteFilePath();
    const auto failure = [&shownPath] {
        return std::runtime_error(QString(QStringLiteral("Unable to write to ") + shownPath).toStdString());
    };

    // QSaveFile follows links too, but replaces a loop of links with a file and reads their ".." as text.
    const std::optional<QByteArray> target = followLinks(QFile::encodeName(shownPath));
    // QFile and QSaveFile take names as UTF-8: to them, other bytes name another file.
    if (!target || QFile::encodeName(QFile::decodeName(*target)) != *target)
        throw failure();

    struct stat old = {};
    const bool exists = ::stat(target->constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        throw failure();
    QByteArray content;
    if (exists) {
        if (!S_ISREG(old.st_mode))
            throw failure();
        QFile file(QFile::decodeName(*target));
        if (!file.open(QIODevice::ReadOnly))
            throw failure();
        content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw failure();
    }
    const QByteArray updated = edit(content);
    if (exists && updated == content)
        return;
    // Root passes access() whatever the mode, yet a file its owner made read-only is meant to stay as it is.
    if (exists && (!(old.st_mode & S_IWUSR) || ::access(target->constData(), W_OK) != 0))
        throw failure();

    switch (replaceThroughTemporaryFile(*target, updated, exists ? &old : nullptr)) {
    case Replaced::Yes:
        return;
    case Replaced::FolderRefused:
        if (exists && rewriteInPlace(*target, content, updated))
            return;
        throw failure();
    case Replaced::Failed:
        throw failure();
    }
}
