#pragma once

#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <array>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Makes a folder refuse new, renamed and removed entries for this process, and always undoes it so that the
// temporary folder holding it can be removed. Root ignores modes, so as root the folder is made immutable
// (chattr +i, which needs a file system that has the flag); anyone else gets mode 0555.
//
// Undone when the object goes, as it does when a failed check returns from the test function. unlockAll() undoes
// whatever is still locked; nothing here calls it: a test that holds a lock beyond a test function calls it from
// its own cleanup() (after each test function) or cleanupTestCase() (once, after the last). A test that crashes
// runs neither, so an immutable folder is also made mutable again from the crash signal's handler: root could not
// even remove it otherwise.
class UnwritableDirectory
{
public:
    explicit UnwritableDirectory(QString path) : m_path(std::move(path))
    {
        const QByteArray name = QFile::encodeName(m_path);
        struct stat status = {};
        if (::stat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            m_failure = QStringLiteral("%1 is no folder").arg(m_path);
            return;
        }
        m_previousMode = status.st_mode & 07777;
        if (::geteuid() == 0) {
            QProcess chattr;
            chattr.setProcessChannelMode(QProcess::MergedChannels);
            chattr.start(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path});
            const bool ran = chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit;
            if (!ran || chattr.exitCode() != 0) {
                m_failure =
                    QStringLiteral("chattr +i %1 failed (root needs a file system with immutable folders): %2")
                        .arg(m_path, ran ? QString::fromLocal8Bit(chattr.readAll()).trimmed() : chattr.errorString());
                return;
            }
            m_how = How::Immutable;
            CrashUnlock::add(name);
        } else {
            if (::chmod(name.constData(), 0555) != 0) {
                m_failure = QStringLiteral("chmod 0555 %1 failed").arg(m_path);
                return;
            }
            m_how = How::Mode;
        }
        registry().append(this);
        if (::access(name.constData(), W_OK) == 0)
            m_failure =
                QStringLiteral("%1 is still writable for this process after %2")
                    .arg(m_path, m_how == How::Immutable ? QStringLiteral("chattr +i") : QStringLiteral("chmod 0555"));
    }
    ~UnwritableDirectory() { unlock(); }
    UnwritableDirectory(const UnwritableDirectory&) = delete;
    UnwritableDirectory& operator=(const UnwritableDirectory&) = delete;

    // Whether the folder refuses writes now; failure() says why not.
    bool locked() const { return m_how != How::Not && m_failure.isEmpty(); }
    const QString& failure() const { return m_failure; }

    void unlock()
    {
        if (m_how == How::Immutable) {
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
            CrashUnlock::remove(QFile::encodeName(m_path));
        } else if (m_how == How::Mode)
            ::chmod(QFile::encodeName(m_path).constData(), m_previousMode);
        m_how = How::Not;
        registry().removeAll(this);
    }

    static void unlockAll()
    {
        while (!registry().isEmpty())
            registry().constFirst()->unlock();
    }

private:
    // The immutable folders, kept open so that a signal handler can clear their flag with system calls alone.
    class CrashUnlock
    {
    public:
        static void add(const QByteArray& path)
        {
            installHandlers();
            for (Entry& entry : entries()) {
                if (entry.fd >= 0)
                    continue;
                entry.fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                struct stat status = {};
                if (entry.fd >= 0 && ::fstat(entry.fd, &status) == 0) {
                    entry.device = status.st_dev;
                    entry.inode = status.st_ino;
                }
                return;
            }
        }
        static void remove(const QByteArray& path)
        {
            struct stat status = {};
            if (::stat(path.constData(), &status) != 0)
                return;
            for (Entry& entry : entries()) {
                if (entry.fd >= 0 && entry.device == status.st_dev && entry.inode == status.st_ino) {
                    ::close(entry.fd);
                    entry.fd = -1;
                }
            }
        }

    private:
        struct Entry
        {
            int fd = -1;
            dev_t device = 0;
            ino_t inode = 0;
        };
        static std::array<Entry, 8>& entries()
        {
            static std::array<Entry, 8> all;
            return all;
        }
        static std::array<struct sigaction, NSIG>& previous()
        {
            static std::array<struct sigaction, NSIG> saved = {};
            return saved;
        }
        static void installHandlers()
        {
            static bool installed = false;
            if (installed)
                return;
            installed = true;
            for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
                struct sigaction action = {};
                action.sa_handler = &onCrash;
                sigemptyset(&action.sa_mask);
                ::sigaction(signal, &action, &previous()[signal]);
            }
        }
        static void onCrash(int signal)
        {
            for (const Entry& entry : entries()) {
                int flags = 0;
                if (entry.fd >= 0 && ::ioctl(entry.fd, FS_IOC_GETFLAGS, &flags) == 0) {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(entry.fd, FS_IOC_SETFLAGS, &flags);
                }
            }
            // Whatever handled the signal before (the test framework's report) goes on as if nothing happened.
            ::sigaction(signal, &previous()[signal], nullptr);
            ::raise(signal);
        }
    };

    enum class How
    {
        Not,
        Immutable,
        Mode
    };

    static QList<UnwritableDirectory*>& registry()
    {
        static QList<UnwritableDirectory*> locked;
        return locked;
    }

    QString m_path;
    How m_how = How::Not;
    mode_t m_previousMode = 0;
    QString m_failure;
};
