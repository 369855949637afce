/*
 * Tests on POSIX how a settings save through saveError treats ERP.INI on disk: the result it
 * reports, the file's bytes, mode, owner and inode, the folder's entries and any symbolic links
 * leading to the file. Each case builds its files in a fresh temporary folder, may make folders
 * unwritable through UnwritableDirectory, saves customSettings() and compares what is left with
 * what was there before. The cases cover new files, read-only files, other owners, set-ID bits,
 * several kinds of link, unchanged values, a size limit that stops a save partway, and a link
 * whose name is not valid UTF-8. cleanup unlocks folders after each test.
 */
#include "settings/Settings.h"

#include "IniFileTesting.h"

#include "FileSizeLimit.h"
#include "UnwritableDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace IniFileTesting;

// How ERP.INI reaches the file it names: itself, or a link in a folder of its own.
enum class Link
{
    None,
    // The link holds the target's full path.
    Absolute,
    // The link holds "../füle/shared.ini", which resolves from the link's own folder.
    Relative,
    // Two links, one after the other.
    Chain,
    // The relative link, its folder reached through a linked folder, so that its ".." is that folder's parent.
    ThroughLinkedFolder,
    // Two links that point to each other.
    Loop
};
// Lets Link be the type of a QTest data column.
Q_DECLARE_METATYPE(Link)

namespace {

// Returns the permission, set-ID and sticky bits of the file at path, following links, or -1 when
// stat fails, as it does when there is no file.
int modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file-type bits: a regular file with st_mode 0100644 gives 0644.
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace

class TestIniFileSave : public QObject
{
    Q_OBJECT

private slots:
    // Only newFileIsPrivate uses m_dir; the other tests make their own folders.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void cleanup() { UnwritableDirectory::unlockAll(); }
    void newFileIsPrivate();
    void saveOnDisk_data();
    void saveOnDisk();
    void unchangedFileIsNotWritten();
    void laterKeyFails_data();
    void laterKeyFails();
    void linkToNameNotInUtf8();

private:
    // One folder for the whole run, so each test that uses it must clear its own leftovers first.
    QTemporaryDir m_dir;
    QString iniPath() const { return m_dir.filePath(QStringLiteral("ERP.INI")); }
};

void TestIniFileSave::newFileIsPrivate()
{
    // Removes any earlier ERP.INI, so the save has to create the file.
    QFile::remove(iniPath());
    // Nothing may depend on the umask to keep the password from other users.
    const mode_t previous = ::umask(0);
    // With umask 0, a mode of 0600 can only come from the save itself and not from the umask
    // taking bits away.
    const QString error = saveError(iniPath(), SettingsValues());
    ::umask(previous);

    QCOMPARE(error, QString());
    QCOMPARE(modeOf(iniPath()), 0600);
}

void TestIniFileSave::saveOnDisk_data()
{
    // clang-format off
    QTest::addColumn<Link>("link");
    // linkFolderLocked locks the folder that holds the link ERP.INI, folderLocked the folder that
    // holds the file itself; inPlace says the saved file keeps its inode.
    QTest::addColumn<bool>("linkFolderLocked");
    QTest::addColumn<bool>("folderLocked");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<bool>("inPlace");

    // mode -1: no file. A link is ERP.INI in a folder of its own that points to the file.
    QTest::newRow("no file") << Link::None << false << false << -1 << false << true << false;
    QTest::newRow("mode 0644") << Link::None << false << false << 0644 << false << true << false;
    QTest::newRow("mode 0640") << Link::None << false << false << 0640 << false << true << false;
    QTest::newRow("mode 0666") << Link::None << false << false << 0666 << false << true << false;
    QTest::newRow("read-only file") << Link::None << false << false << 0444 << false << false << false;
    QTest::newRow("other owner and group") << Link::None << false << false << 0640 << true << true << false;
    // With no file and no room for a new one, nothing can be written.
    QTest::newRow("unwritable folder, no file") << Link::None << false << true << -1 << false << false << false;
    // The folder takes no new file, so the only way to save is to rewrite the existing file, which
    // keeps its inode.
    QTest::newRow("unwritable folder, writable file") << Link::None << false << true << 0644 << false << true << true;
    QTest::newRow("unwritable folder, read-only file") << Link::None << false << true << 0444 << false << false << false;
    QTest::newRow("unwritable folder, other owner and group") << Link::None << false << true << 0660 << true << true << true;
    QTest::newRow("link") << Link::Absolute << false << false << 0644 << false << true << false;
    // Only the target's folder matters: the locked link folder still lets the save replace
    // shared.ini whole.
    QTest::newRow("relative link in an unwritable folder") << Link::Relative << true << false << 0640 << false << true << false;
    QTest::newRow("chain of links into an unwritable folder") << Link::Chain << false << true << 0640 << false << true << true;
    QTest::newRow("link to no file yet") << Link::Absolute << false << false << -1 << false << true << false;
    QTest::newRow("relative link to no file in an unwritable folder") << Link::Relative << false << true << -1 << false << false << false;
    QTest::newRow("relative link through a linked folder") << Link::ThroughLinkedFolder << false << false << 0640 << false << true << false;
    QTest::newRow("loop of links") << Link::Loop << false << false << -1 << false << false << false;
    // The set-ID bits must survive the save, as the mode check at the end shows.
    QTest::newRow("set-ID bits") << Link::None << false << false << 06750 << false << true << false;
    QTest::newRow("set-ID bits, other owner and group") << Link::None << false << false << 06750 << true << true << false;
    // clang-format on
}

void TestIniFileSave::saveOnDisk()
{
    QFETCH(Link, link);
    QFETCH(bool, linkFolderLocked);
    QFETCH(bool, folderLocked);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, succeeds);
    QFETCH(bool, inPlace);
    // The otherOwner rows need chown to a foreign owner, which is left to root.
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only root can give the file to another owner and group");

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // A folder name outside ASCII checks that paths go through the file-name encoding.
    const QString folder = parent.filePath(QStringLiteral("f\u00fcle"));
    // With no link, both names are one folder and ERP.INI is the file itself.
    const QString linkFolder = link == Link::None ? folder : parent.filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(linkFolder));
    QString path = settingsFilePath(linkFolder);
    if (link == Link::ThroughLinkedFolder) {
        // Read as text, "via/here/../füle" would be "via/füle", which does not exist.
        QVERIFY(QDir().mkpath(parent.filePath(QStringLiteral("via"))));
        // via/here points to ../link, so via/here/ERP.INI is parent/link/ERP.INI, whose "../" must
        // be resolved from parent/link.
        QCOMPARE(::symlink("../link", QFile::encodeName(parent.filePath(QStringLiteral("via/here"))).constData()), 0);
        path = settingsFilePath(parent.filePath(QStringLiteral("via/here")));
    }
    // With any link, the real file is shared.ini in folder; ERP.INI only leads to it.
    const QString target = link == Link::None ? path : QDir(folder).filePath(QStringLiteral("shared.ini"));
    const QByteArray before = "[VORTAN]\nDATABASE=old\n";
    struct stat old = {};
    if (mode >= 0) {
        QVERIFY(writeBytes(target, before));
        const QByteArray name = QFile::encodeName(target);
        // In this order: a change of owner clears the set-ID bits.
        if (otherOwner)
            QCOMPARE(::chown(name.constData(), 4242, 4243), 0);
        QCOMPARE(::chmod(name.constData(), static_cast<mode_t>(mode)), 0);
        QCOMPARE(::stat(name.constData(), &old), 0);
        QCOMPARE(static_cast<int>(old.st_mode & 07777), mode);
    }
    // Chain and Loop links hold "hop.ini", a name in linkFolder.
    const QString linkText = link == Link::Absolute ? target
                             : link == Link::Relative || link == Link::ThroughLinkedFolder
                                 ? QStringLiteral("../f\u00fcle/shared.ini")
                                 : QStringLiteral("hop.ini");
    const QString hop = QDir(linkFolder).filePath(QStringLiteral("hop.ini"));
    // Chain: ERP.INI points to hop.ini, which points to the file.
    if (link == Link::Chain)
        QVERIFY(QFile::link(target, hop));
    // Loop: hop.ini points back to ERP.INI, which points to hop.ini, so neither resolves.
    if (link == Link::Loop)
        QCOMPARE(::symlink("ERP.INI", QFile::encodeName(hop).constData()), 0);
    if (link != Link::None)
        QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
    // Held open, the old file cannot hand its inode number on to the new one.
    QFile original(target);
    if (mode >= 0)
        QVERIFY(original.open(QIODevice::ReadOnly));
    // Taken before any lock; a file the save creates is appended later.
    QStringList folderEntries = entriesOf(folder);
    const QStringList linkFolderEntries = entriesOf(linkFolder);

    // Optional, so a lock is taken only for the rows that want it and released when the test
    // returns.
    std::optional<UnwritableDirectory> folderLock;
    std::optional<UnwritableDirectory> linkFolderLock;
    if (folderLocked) {
        folderLock.emplace(folder);
        QVERIFY2(folderLock->locked(), qPrintable(folderLock->failure()));
    }
    if (linkFolderLocked) {
        linkFolderLock.emplace(linkFolder);
        QVERIFY2(linkFolderLock->locked(), qPrintable(linkFolderLock->failure()));
    }
    // On failure the message names the path given, not the file a link leads to.
    QCOMPARE(saveError(path, customSettings()), succeeds ? QString() : unableToWrite(path));

    if (succeeds && mode < 0)
        folderEntries.append(QFileInfo(target).fileName());
    folderEntries.sort();
    // No temporary or backup file may stay behind, only the new file when there was none.
    QCOMPARE(entriesOf(folder), folderEntries);
    if (link != Link::None) {
        QCOMPARE(entriesOf(linkFolder), linkFolderEntries);
        // readlink writes no terminating zero, so its returned size marks where the text ends.
        QByteArray stored(4096, '\0');
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), stored.data(), stored.size());
        QVERIFY(size > 0);
        // The link keeps its text: the save went through it rather than putting a plain file in
        // its place.
        QCOMPARE(QFile::decodeName(stored.first(size)), linkText);
    }
    if (!succeeds) {
        // readBytes gives "<unreadable>" for a file that is not there, as no file was created.
        QCOMPARE(readBytes(target), mode < 0 ? QByteArray("<unreadable>") : before);
        return;
    }
    // The section header stays, and DATABASE=old gives way to the custom lines.
    QCOMPARE(readBytes(target), "[VORTAN]\n" + customLines("\n"));
    struct stat now = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &now), 0);
    if (mode < 0) {
        // A file the save creates is 0600, whatever its folder.
        QCOMPARE(static_cast<int>(now.st_mode & 07777), 0600);
        return;
    }
    QCOMPARE(static_cast<int>(now.st_mode & 07777), mode);
    // Owner, group and mode are kept even when a new file replaced the old one.
    QCOMPARE(now.st_uid, old.st_uid);
    QCOMPARE(now.st_gid, old.st_gid);
    // Written in place it is the same file; otherwise a new one replaced it whole.
    QCOMPARE(now.st_ino == old.st_ino, inPlace);
}

void TestIniFileSave::unchangedFileIsNotWritten()
{
    // Nothing could be written here: a file made read-only in a folder that takes no new files.
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString dir = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(dir));
    const QString path = settingsFilePath(dir);
    const QByteArray before = "[Vortan]\r\ndatabase = erp2\r\nHOST=\"db.local\"\r\nLOGIN=anna\r\nPASSWORD=p w\\d\r\n"
                              "PORT=33o6\r\nTIMER=soon\r\n[OTHER]\r\nNAME=caf\xe9\r\n";
    QVERIFY(writeBytes(path, before));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const UnwritableDirectory lock(dir);
    QVERIFY2(lock.locked(), qPrintable(lock.failure()));

    // Success where nothing could be written shows the save compares values before it writes.
    QCOMPARE(saveError(path, customSettings()), QString());
    // The bytes stay exactly as they were, CRLF endings and the OTHER section included.
    QCOMPARE(readBytes(path), before);
}

void TestIniFileSave::laterKeyFails_data()
{
    // Unlocked, the save may write a temporary file; locked, it must rewrite ERP.INI in place.
    QTest::addColumn<bool>("folderLocked");
    QTest::newRow("temporary file") << false;
    QTest::newRow("in place") << true;
}

void TestIniFileSave::laterKeyFails()
{
    QFETCH(bool, folderLocked);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString dir = parent.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(dir));
    const QString path = settingsFilePath(dir);
    // DATABASE and LOGIN hold their values already, HOST gets shorter, PASSWORD longer: with no room for the file
    // to grow, the save fails at PASSWORD.
    const QByteArray before = "[VORTAN]\nDATABASE=erp2\nHOST=db.local.old\nLOGIN=anna\nPASSWORD=\nPORT=3306\n"
                              "TIMER=10000\n";
    QVERIFY(writeBytes(path, before));
    std::optional<UnwritableDirectory> lock;
    if (folderLocked) {
        lock.emplace(dir);
        QVERIFY2(lock->locked(), qPrintable(lock->failure()));
    }

    QString error;
    bool limited = false;
    {
        // Files may not grow past their current size; the block ends the limit before any check
        // runs.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        limited = limit.isSet();
        error = saveError(path, customSettings());
    }
    // Checked after the block, so a limit that was never set fails the test.
    QVERIFY(limited);
    QCOMPARE(error, unableToWrite(path));
    // Both rows expect the same bytes: HOST already shortened, PASSWORD still empty, the rest
    // untouched.
    QCOMPARE(readBytes(path), QByteArray("[VORTAN]\nDATABASE=erp2\nHOST=db.local\nLOGIN=anna\nPASSWORD=\nPORT=3306\n"
                                         "TIMER=10000\n"));
    // Neither row may leave a temporary file behind.
    QCOMPARE(entriesOf(dir), QStringList{"ERP.INI"});
}

void TestIniFileSave::linkToNameNotInUtf8()
{
    // Qt reads "caf\xe9.ini" as "caf\ufffd.ini", another file: writing that one would leave the link pointing
    // to nothing.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = settingsFilePath(dir.path());
    QCOMPARE(::symlink("caf\xe9.ini", QFile::encodeName(path).constData()), 0);

    // The save refuses rather than writing to a name the link does not hold.
    QCOMPARE(saveError(path, customSettings()), unableToWrite(path));
    // No file named with a replacement character was created.
    QCOMPARE(entriesOf(dir.path()), QStringList{"ERP.INI"});
}

// Runs every test slot without a GUI application.
QTEST_GUILESS_MAIN(TestIniFileSave)
#include "tst_inifilesave.moc"
