#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>

#include <memory>

// What this system lets the tests do, asked when they run rather than decided when they are built: a case that needs
// what the system lacks ends as skipped with the reason given here (SKIP_IF_UNABLE), so that the report of every
// run lists what it left out and why. Wine is no Windows: what wine alone lacks is said apart (unlessWine), so that
// a real Windows runs those cases. The answers come from a file per platform (Platform_posix.cpp,
// Platform_windows.cpp) and from probes both share (Platform.cpp).
namespace Platform {

// The version of wine this Windows program runs under, as wine names it; empty on Windows itself and on Linux.
QString wineVersion();
inline bool underWine()
{
    return !wineVersion().isEmpty();
}

// The reason for a case that wine alone cannot run, given what wine lacks; empty anywhere but under wine, and
// when wine lacks nothing.
QString unlessWine(const QString& whatWineLacks);

// Why the tests get no symbolic link here (a name that leads to another, made with QFile::link); empty when they do.
QString whyNoSymbolicLinks();

// Why nothing here keeps this process from writing a file past a size (FileSizeLimit); empty when something does.
QString whyNoFileSizeLimit();

// Why a folder cannot be made to refuse this process new entries here (LockedFolder); empty when it can.
QString whyNoLockedFolders();

// The line end of a text file that a program makes new on this system.
QByteArray newFileLineEnd();

// Keeps this process from writing any file past the given size while the object lives, as a disk that fills up
// would: a write past it fails instead of ending the process. Nothing that writes other files (the test log to a
// file included) may run meanwhile. Only where whyNoFileSizeLimit() is empty.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool isSet() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Makes a folder refuse new, renamed and removed entries for this process while the object lives. Only where
// whyNoLockedFolders() is empty. unlockAll() undoes every lock still held, for a test's cleanup after a failure.
class LockedFolder
{
public:
    explicit LockedFolder(const QString& path);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    // Whether the folder refuses writes now; failure() says why not.
    bool locked() const;
    QString failure() const;

    static void unlockAll();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace Platform

// Ends the test function as skipped, with the reason, when the reason (a QString) is not empty: something above said
// this system cannot run the case.
#define SKIP_IF_UNABLE(reason)                                                                                         \
    do {                                                                                                               \
        if (const QString whyNot = (reason); !whyNot.isEmpty())                                                        \
            QSKIP(qPrintable(whyNot));                                                                                 \
    } while (false)
