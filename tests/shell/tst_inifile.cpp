/*
 * Checks where the settings file lives, how loadSettings reads its VORTAN section and how
 * saveSettings writes it back. The data slots feed raw file bytes and compare either the six
 * fields, in the order fields returns them, or the exact bytes after a save, so line ends,
 * comments, key spelling and the file's encoding are all pinned down. saveError turns a thrown
 * std::runtime_error into the text compared against unableToWrite. The on-disk tests build
 * symbolic links, locked folders, read-only files and foreign owners, then inspect mode, owner,
 * inode and folder listing to tell an in-place write from a replacement.
 */
#include "monitor/IniFile.h"
#include "monitor/Settings.h"

#include "FileSizeLimit.h"
#include "UnwritableDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// How saveOnDisk reaches the file: None puts ERP.INI itself in the folder; Absolute and Relative
// make ERP.INI a symbolic link to shared.ini, by full path or by "../füle/shared.ini"; Chain makes
// ERP.INI a relative link to hop.ini, which links on to shared.ini.
enum class Link
{
    None,
    Absolute,
    Relative,
    Chain
};

// Both macros let Settings and Link be QTest data columns that QFETCH can read back.
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Link)

namespace {

// A file that cannot be opened reads as the marker "<unreadable>", so a missing file never
// compares equal to an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Truncates an existing file; true only when every byte went out.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Keeps setuid, setgid and sticky along with the permission bits, so an extra bit would show in a
// comparison; -1 when stat fails.
int modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

// Hidden entries count and . and .. do not, so any temporary or backup file a save leaves beside
// ERP.INI makes the listing differ.
QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Same order as the expected lists in the data tables: database, host, login, password, port,
// timer.
QStringList fields(const Settings& settings)
{
    return {settings.database, settings.host, settings.login, settings.password, settings.port, settings.timer};
}

// The error text of a save, empty when it succeeded.
QString saveError(const QString& path, const Settings& settings)
{
    // Only std::runtime_error is turned into text; anything else thrown leaves the test function
    // and fails it.
    try {
        saveSettings(path, settings);
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// The absolute path of the name given, not of where a link leads, since saveOnDisk checks it with
// a link's own path.
QString unableToWrite(const QString& path)
{
    return QStringLiteral("Unable to write to ") + QFileInfo(path).absoluteFilePath();
}

// Every value differs from its default; the password has a blank and a backslash, and port and
// timer are not numbers, so the tests show values stored as plain text.
Settings customSettings()
{
    return {QStringLiteral("erp2"),   QStringLiteral("db.local"), QStringLiteral("anna"),
            QStringLiteral("p w\\d"), QStringLiteral("33o6"),     QStringLiteral("soon")};
}

// The six keys in the order a save appends the ones it finds missing, each ended by eol.
QByteArray customLines(const QByteArray& eol)
{
    return "DATABASE=erp2" + eol + "HOST=db.local" + eol + "LOGIN=anna" + eol + "PASSWORD=p w\\d" + eol + "PORT=33o6" +
           eol + "TIMER=soon" + eol;
}

} // namespace

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void settingsPath_data();
    void settingsPath();
    void load_data();
    void load();
    // Runs after each test function and makes every folder locked through UnwritableDirectory
    // writable again.
    void cleanup() { UnwritableDirectory::unlockAll(); }
    void save_data();
    void save();
    void saveKeepsTheFileEncoding_data();
    void saveKeepsTheFileEncoding();
    void newFileIsPrivate();
    void saveOnDisk_data();
    void saveOnDisk();
    void unchangedFileIsNotWritten();
    void laterKeyFails_data();
    void laterKeyFails();
    void pathIsDirectory();

private:
    QTemporaryDir m_dir;
    // One file shared by the load, save and encoding tests; each row writes or removes it first,
    // so no row sees another row's bytes.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("ERP.INI")); }
};

// A separator is never doubled, and a relative folder gives a relative path.
void TestIniFile::settingsPath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    QTest::newRow("without separator") << "/home/anna"
                                       << "/home/anna/ERP.INI";
    QTest::newRow("with separator") << "/home/anna/"
                                    << "/home/anna/ERP.INI";
    QTest::newRow("root") << "/"
                          << "/ERP.INI";
    QTest::newRow("relative") << "conf"
                              << "conf/ERP.INI";
}

void TestIniFile::settingsPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(settingsFilePath(dir), expected);
}

void TestIniFile::load_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // The defaults in fields order, returned when the file, the VORTAN section or a key is
    // missing.
    const QStringList defaults = {"ERP", "LOCALHOST", "mevo", "", "3306", "10000"};
    QTest::newRow("missing file") << false << QByteArray() << defaults;
    QTest::newRow("empty file") << true << QByteArray() << defaults;
    // A key in a section other than VORTAN is ignored.
    QTest::newRow("section missing") << true << QByteArray("[OTHER]\nHOST=elsewhere\n") << defaults;
    QTest::newRow("keys missing") << true << QByteArray("[VORTAN]\nHOST=db.local\n")
                                  << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    // A key that is present but blank gives an empty value, not the default: LOGIN's two blanks
    // trim to "", while the absent TIMER keeps 10000.
    QTest::newRow("keys empty") << true << QByteArray("[VORTAN]\nDATABASE=\nLOGIN=  \nPORT=\n")
                                << QStringList{"", "LOCALHOST", "", "", "", "10000"};
    // Names match in any case and the first occurrence wins.
    QTest::newRow("duplicate keys") << true << QByteArray("[VORTAN]\nHOST=first\nhost=second\nHOST=third\n")
                                    << QStringList{"ERP", "first", "mevo", "", "3306", "10000"};
    // Only the first VORTAN section is read: the second copy's LOGIN is ignored as well as its
    // HOST.
    QTest::newRow("duplicate sections") << true
                                        << QByteArray("[VORTAN]\nHOST=first\n[VORTAN]\nHOST=second\nLOGIN=second\n")
                                        << QStringList{"ERP", "first", "mevo", "", "3306", "10000"};
    // After trimming, one pair of matching quotes of either kind is stripped; inner and unmatched
    // quotes stay, and blanks inside the quotes survive, as TIMER's " 5 " shows.
    QTest::newRow("quotes") << true
                            << QByteArray("[VORTAN]\nDATABASE=\"erp db\"\nHOST=  'db.local'\t\nLOGIN=\"anna'\n"
                                          "PASSWORD=\"a\"b\"\nPORT=\"\nTIMER=' 5 '\n")
                            << QStringList{"erp db", "db.local", "\"anna'", "a\"b", "\"", " 5 "};
    // Lines starting with ';', after any leading blanks, are comments, and a key before the first
    // section header belongs to no section.
    QTest::newRow("comments and other sections")
        << true
        << QByteArray("HOST=no section\n; HOST=comment\n[OTHER]\nHOST=other\n[VORTAN]\n; HOST=comment\n"
                      "\t;LOGIN=comment\nHOST=db.local\n[AFTER]\nLOGIN=after\n")
        << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    QTest::newRow("lower-case names") << true << QByteArray("[vortan]\nhost=db.local\nDataBase=erp2\n")
                                      << QStringList{"erp2", "db.local", "mevo", "", "3306", "10000"};
    // CRLF ends lines too, and a last line without any line end is still read.
    QTest::newRow("CRLF") << true << QByteArray("[VORTAN]\r\nHOST=db.local\r\nPASSWORD=\r\nPORT=\"1\"\r\nTIMER=2")
                          << QStringList{"ERP", "db.local", "mevo", "", "1", "2"};
    QTest::newRow("blanks around") << true << QByteArray(" \t[VORTAN]\n \tHOST \t= \t db.local \t\nLOGIN=an na\n")
                                   << QStringList{"ERP", "db.local", "an na", "", "3306", "10000"};
    // A value is cut to its first 2047 characters, and the line after an overlong one is still
    // read.
    QTest::newRow("long value") << true
                                << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') + QByteArray(2953, 'b') +
                                       "\nLOGIN=anna\n"
                                << QStringList{"ERP", "LOCALHOST", "anna", QString(2047, u'a'), "3306", "10000"};
    // Backslashes are kept as they are; no escapes are decoded.
    QTest::newRow("backslashes") << true << QByteArray("[VORTAN]\nHOST=srv\\sql\nPASSWORD=a\\nb\\\nLOGIN=anna\n")
                                 << QStringList{"ERP", "srv\\sql", "anna", "a\\nb\\", "3306", "10000"};
    // The first '=' splits name from value, and blanks around both are trimmed.
    QTest::newRow("equals sign in value") << true << QByteArray("[VORTAN]\nPASSWORD = a=b\n")
                                          << QStringList{"ERP", "LOCALHOST", "mevo", "a=b", "3306", "10000"};
    // Port and timer are kept as text, with no check that they are numbers.
    QTest::newRow("non-numeric port and timer") << true << QByteArray("[VORTAN]\nPORT=33o6\nTIMER=soon\n")
                                                << QStringList{"ERP", "LOCALHOST", "mevo", "", "33o6", "soon"};
    QTest::newRow("UTF-8")
        << true << QByteArray("[VORTAN]\nPASSWORD=caf\xc3\xa9 \xe2\x82\xac\nLOGIN=J\xc3\xbcrgen\n")
        << QStringList{"ERP",  "LOCALHOST", QStringLiteral("J\u00fcrgen"), QStringLiteral("caf\u00e9 \u20ac"),
                       "3306", "10000"};
    // One byte that is no UTF-8 makes the whole file Windows-1252, bytes that look like UTF-8 included.
    QTest::newRow("Windows-1252")
        << true << QByteArray("[VORTAN]\nPASSWORD=caf\xe9 \x80\nLOGIN=J\xc3\xbcrgen\n")
        << QStringList{"ERP",  "LOCALHOST", QStringLiteral("J\u00c3\u00bcrgen"), QStringLiteral("caf\u00e9 \u20ac"),
                       "3306", "10000"};
    // A UTF-8 byte order mark before the first header is skipped.
    QTest::newRow("UTF-8 byte order mark") << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=db.local\n")
                                           << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    // After a byte order mark, a byte that is no UTF-8 still makes the file Windows-1252.
    QTest::newRow("byte order mark, Windows-1252")
        << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=caf\xe9\n")
        << QStringList{"ERP", QStringLiteral("caf\u00e9"), "mevo", "", "3306", "10000"};
}

void TestIniFile::load()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    // A missing file must give the defaults, not an error.
    if (exists)
        QVERIFY(writeBytes(iniPath(), content));
    else
        QFile::remove(iniPath());
    QCOMPARE(fields(loadSettings(iniPath())), expected);
}

void TestIniFile::save_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QByteArray>("expected");

    const Settings custom = customSettings();
    const QByteArray lf = "\n";
    const QByteArray crlf = "\r\n";

    // With no file, a save writes the whole section with LF line ends and the six keys in fixed
    // order.
    QTest::newRow("defaults, no file") << false << QByteArray() << Settings()
                                       << QByteArray("[VORTAN]\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPASSWORD=\n"
                                                     "PORT=3306\nTIMER=10000\n");
    QTest::newRow("empty file") << true << QByteArray() << custom << "[VORTAN]\n" + customLines(lf);
    QTest::newRow("section header only") << true << QByteArray("[VORTAN]\n") << custom
                                         << "[VORTAN]\n" + customLines(lf);
    // Each changed key is rewritten where it stands as upper-case NAME=value, whatever case and
    // blanks it had; comments, key order, other sections and the CRLF line ends stay.
    QTest::newRow("all keys in place, CRLF")
        << true
        << QByteArray("; ERP\r\n[VORTAN]\r\nTIMER=1\r\n; keep me\r\nport = 2\r\nPassword=x\r\nLOGIN=y\r\n"
                      "HOST=z\r\nDATABASE=w\r\n[OTHER]\r\nHOST=other\r\n")
        << custom
        << QByteArray("; ERP\r\n[VORTAN]\r\nTIMER=soon\r\n; keep me\r\nPORT=33o6\r\nPASSWORD=p w\\d\r\n"
                      "LOGIN=anna\r\nHOST=db.local\r\nDATABASE=erp2\r\n[OTHER]\r\nHOST=other\r\n");
    // Missing keys go right after the section's last key line, so the comment and blank line
    // before [OTHER] stay with it; a commented-out key does not count as present.
    QTest::newRow("missing keys before another section")
        << true << QByteArray("[VORTAN]\n;PORT=1\nHOST=old\n; about OTHER\n\n[OTHER]\nPORT=2\n") << custom
        << QByteArray("[VORTAN]\n;PORT=1\nHOST=db.local\nDATABASE=erp2\nLOGIN=anna\nPASSWORD=p w\\d\nPORT=33o6\n"
                      "TIMER=soon\n; about OTHER\n\n[OTHER]\nPORT=2\n");
    // A missing section is appended at the end, and bytes of other sections, even ones that are no
    // UTF-8, are copied unchanged.
    QTest::newRow("missing section") << true << QByteArray("; top\n[OTHER]\nNAME=caf\xe9\n") << custom
                                     << "; top\n[OTHER]\nNAME=caf\xe9\n[VORTAN]\n" + customLines(lf);
    // Appended lines take the line end the file already uses.
    QTest::newRow("missing section, CRLF")
        << true << QByteArray("[OTHER]\r\nA=1\r\n") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf);
    // A last line without a line end gets one before anything is appended after it.
    QTest::newRow("no final line end, section missing")
        << true << QByteArray("[OTHER]\r\nA=1") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf);
    QTest::newRow("no final line end, keys missing")
        << true << QByteArray("[VORTAN]\nDATABASE=old") << custom << "[VORTAN]\n" + customLines(lf);
    // A lone CR at the end is completed to CRLF before the new lines.
    QTest::newRow("last line ends in a lone CR, section missing")
        << true << QByteArray("[OTHER]\r\nA=1\r") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf);
    QTest::newRow("last line ends in a lone CR, keys missing")
        << true << QByteArray("[VORTAN]\r\nEXTRA=1\r") << custom << "[VORTAN]\r\nEXTRA=1\r\n" + customLines(crlf);
    // When nothing is appended, a missing final line end stays missing.
    QTest::newRow("no final line end, keys in place")
        << true << QByteArray("[VORTAN]\nDATABASE=a\nHOST=b\nLOGIN=c\nPASSWORD=d\nPORT=e\nTIMER=f") << custom
        << customLines(lf).prepend("[VORTAN]\n").chopped(1);
    // Only the first occurrence in the first matching section is rewritten; the later duplicate
    // and the second section stay as they were, and the missing keys join the first section.
    QTest::newRow("duplicates, lower-case")
        << true << QByteArray("[vortan]\nhost=a\nhost=b\n[Vortan]\nlogin=c\n") << custom
        << QByteArray("[vortan]\nHOST=db.local\nhost=b\nDATABASE=erp2\nLOGIN=anna\nPASSWORD=p w\\d\nPORT=33o6\n"
                      "TIMER=soon\n[Vortan]\nlogin=c\n");
}

void TestIniFile::save()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(Settings, settings);
    QFETCH(QByteArray, expected);

    if (exists)
        QVERIFY(writeBytes(iniPath(), before));
    else
        QFile::remove(iniPath());

    // Beyond the bytes, the saved file must load back to the same fields and leave no other file
    // in the folder.
    QCOMPARE(saveError(iniPath(), settings), QString());
    QCOMPARE(readBytes(iniPath()), expected);
    QCOMPARE(fields(loadSettings(iniPath())), fields(settings));
    QCOMPARE(entriesOf(m_dir.path()), QStringList{"ERP.INI"});
}

void TestIniFile::saveKeepsTheFileEncoding_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QStringList>("reloaded");

    const QString cafe = QStringLiteral("caf\u00e9");
    const QString juergen = QStringLiteral("J\u00fcrgen");
    // The euro sign and the ligature are in Windows-1252 (0x80, 0x9C), the omega and the emoji are not.
    const QString euro = QStringLiteral("\u20ac 5 \u0153");
    const QString omega = QStringLiteral("\u03a91");
    const QString emoji = QStringLiteral("\U0001F600");

    // Changed values are written in Windows-1252, where the omega and the emoji each become one
    // '?', so PORT and TIMER read back as "?1" and "?"; the unchanged DATABASE and HOST lines keep
    // their bytes, quotes and blanks.
    QTest::newRow("Windows-1252 file")
        << true
        << QByteArray("[VORTAN]\r\nDATABASE=caf\xe9\r\nHOST = \"db.local\" \r\nLOGIN=x\r\n[OTHER]\r\nNAME=\x80\r\n")
        << Settings{cafe, "db.local", juergen, euro, omega, emoji}
        << QByteArray("[VORTAN]\r\nDATABASE=caf\xe9\r\nHOST = \"db.local\" \r\nLOGIN=J\xfcrgen\r\n"
                      "PASSWORD=\x80 5 \x9c\r\nPORT=?1\r\nTIMER=?\r\n[OTHER]\r\nNAME=\x80\r\n")
        << QStringList{cafe, "db.local", juergen, euro, "?1", "?"};
    // The save began with a Windows-1252 file, so the later keys go in Windows-1252 too.
    QTest::newRow("Windows-1252 only in the first key changed")
        << true << QByteArray("[VORTAN]\nDATABASE=caf\xe9\n") << Settings{"erp2", "db.local", juergen, "", "3306", "1"}
        << QByteArray("[VORTAN]\nDATABASE=erp2\nHOST=db.local\nLOGIN=J\xfcrgen\nPASSWORD=\nPORT=3306\nTIMER=1\n")
        << QStringList{"erp2", "db.local", juergen, "", "3306", "1"};
    // The byte order mark stays at the front although the values after it are written in
    // Windows-1252.
    QTest::newRow("Windows-1252 after a byte order mark")
        << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=caf\xe9\n")
        << Settings{"ERP", QStringLiteral("cr\u00e8me"), "mevo", "", "3306", "10000"}
        << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=cr\xe8me\nDATABASE=ERP\nLOGIN=mevo\nPASSWORD=\nPORT=3306\n"
                      "TIMER=10000\n")
        << QStringList{"ERP", QStringLiteral("cr\u00e8me"), "mevo", "", "3306", "10000"};
    // In a UTF-8 file every character is kept, the four-byte emoji included.
    QTest::newRow("UTF-8 file")
        << true << QByteArray("[VORTAN]\r\nLOGIN=J\xc3\xbcrgen\r\n") << Settings{cafe, "h", juergen, euro, omega, emoji}
        << QByteArray("[VORTAN]\r\nLOGIN=J\xc3\xbcrgen\r\nDATABASE=caf\xc3\xa9\r\nHOST=h\r\n"
                      "PASSWORD=\xe2\x82\xac 5 \xc5\x93\r\nPORT=\xce\xa9\x31\r\nTIMER=\xf0\x9f\x98\x80\r\n")
        << QStringList{cafe, "h", juergen, euro, omega, emoji};
    // A new file is written in UTF-8.
    QTest::newRow("no file") << false << QByteArray() << Settings{cafe, "h", "u", "", "1", "2"}
                             << QByteArray(
                                    "[VORTAN]\nDATABASE=caf\xc3\xa9\nHOST=h\nLOGIN=u\nPASSWORD=\nPORT=1\nTIMER=2\n")
                             << QStringList{cafe, "h", "u", "", "1", "2"};
    // A value that reads as the field's text keeps its spelling: names in any case, blanks, quotes.
    QTest::newRow("unchanged values keep their bytes")
        << true << QByteArray("[vortan]\r\n  host = 'db.local'\t\r\nPassword=\"p w\\d\"\r\n") << customSettings()
        << QByteArray("[vortan]\r\n  host = 'db.local'\t\r\nPassword=\"p w\\d\"\r\nDATABASE=erp2\r\nLOGIN=anna\r\n"
                      "PORT=33o6\r\nTIMER=soon\r\n")
        << fields(customSettings());
    // Only the first 2047 characters are read; saving them back must not cut the rest off.
    QTest::newRow("long value read back unchanged")
        << true << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') + "bbb\n"
        << Settings{"ERP", "LOCALHOST", "mevo", QString(2047, u'a'), "3306", "10000"}
        << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') +
               "bbb\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPORT=3306\nTIMER=10000\n"
        << QStringList{"ERP", "LOCALHOST", "mevo", QString(2047, u'a'), "3306", "10000"};
}

void TestIniFile::saveKeepsTheFileEncoding()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(Settings, settings);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, reloaded);

    if (exists)
        QVERIFY(writeBytes(iniPath(), before));
    else
        QFile::remove(iniPath());

    QCOMPARE(saveError(iniPath(), settings), QString());
    QCOMPARE(readBytes(iniPath()), expected);
    // Compared with reloaded rather than the settings, since a Windows-1252 file cannot hold every
    // character.
    QCOMPARE(fields(loadSettings(iniPath())), reloaded);
}

void TestIniFile::newFileIsPrivate()
{
    QFile::remove(iniPath());
    // Nothing may depend on the umask to keep the password from other users.
    const mode_t previous = ::umask(0);
    const QString error = saveError(iniPath(), Settings());
    ::umask(previous);

    QCOMPARE(error, QString());
    // Exactly 0600, with no group or other bits, although umask 0 would let any through.
    QCOMPARE(modeOf(iniPath()), 0600);
}

void TestIniFile::saveOnDisk_data()
{
    QTest::addColumn<Link>("link");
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
    // A read-only file is not replaced, even though its folder would take a new one.
    QTest::newRow("read-only file") << Link::None << false << false << 0444 << false << false << false;
    // The other-owner rows need root, which saveOnDisk checks before anything else.
    QTest::newRow("other owner and group") << Link::None << false << false << 0640 << true << true << false;
    // Without a file, a locked folder leaves nowhere to create one, so the save fails.
    QTest::newRow("unwritable folder, no file") << Link::None << false << true << -1 << false << false << false;
    // A writable file in a locked folder is written in place; in a writable folder it is replaced
    // by a new file, so inPlace is false there.
    QTest::newRow("unwritable folder, writable file") << Link::None << false << true << 0644 << false << true << true;
    QTest::newRow("unwritable folder, read-only file")
        << Link::None << false << true << 0444 << false << false << false;
    QTest::newRow("unwritable folder, other owner and group")
        << Link::None << false << true << 0660 << true << true << true;
    QTest::newRow("link") << Link::Absolute << false << false << 0644 << false << true << false;
    // Locking the folder that holds the link does not matter: the link stays and the file is
    // replaced in the target's folder.
    QTest::newRow("relative link in an unwritable folder")
        << Link::Relative << true << false << 0640 << false << true << false;
    // The save follows both links and, the target's folder being locked, writes shared.ini in
    // place.
    QTest::newRow("chain of links into an unwritable folder")
        << Link::Chain << false << true << 0640 << false << true << true;
    // Through a link to a file not yet there, the save creates shared.ini where the link points.
    QTest::newRow("link to no file yet") << Link::Absolute << false << false << -1 << false << true << false;
    QTest::newRow("relative link to no file in an unwritable folder")
        << Link::Relative << false << true << -1 << false << false << false;
}

void TestIniFile::saveOnDisk()
{
    QFETCH(Link, link);
    QFETCH(bool, linkFolderLocked);
    QFETCH(bool, folderLocked);
    QFETCH(int, mode);
    QFETCH(bool, otherOwner);
    QFETCH(bool, succeeds);
    QFETCH(bool, inPlace);
    if (otherOwner && ::geteuid() != 0)
        QSKIP("only root can give the file to another owner and group");

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // A non-ASCII folder name checks that paths go through the file-name encoding.
    const QString folder = parent.filePath(QStringLiteral("f\u00fcle"));
    // Without a link, the program's ERP.INI is the target itself.
    const QString linkFolder = link == Link::None ? folder : parent.filePath(QStringLiteral("link"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(linkFolder));
    const QString path = settingsFilePath(linkFolder);
    const QString target = link == Link::None ? path : QDir(folder).filePath(QStringLiteral("shared.ini"));
    const QByteArray before = "[VORTAN]\nDATABASE=old\n";
    struct stat old = {};
    if (mode >= 0) {
        QVERIFY(writeBytes(target, before));
        const QByteArray name = QFile::encodeName(target);
        QCOMPARE(::chmod(name.constData(), static_cast<mode_t>(mode)), 0);
        if (otherOwner)
            QCOMPARE(::chown(name.constData(), 4242, 4243), 0);
        QCOMPARE(::stat(name.constData(), &old), 0);
    }
    const QString linkText = link == Link::Absolute   ? target
                             : link == Link::Relative ? QStringLiteral("../f\u00fcle/shared.ini")
                                                      : QStringLiteral("hop.ini");
    // QFile::link gives hop.ini the target's full path, and ERP.INI then points to "hop.ini"
    // relative to its own folder.
    if (link == Link::Chain)
        QVERIFY(QFile::link(target, QDir(linkFolder).filePath(QStringLiteral("hop.ini"))));
    if (link != Link::None)
        QCOMPARE(::symlink(QFile::encodeName(linkText).constData(), QFile::encodeName(path).constData()), 0);
    // Held open, the old file cannot hand its inode number on to the new one.
    QFile original(target);
    if (mode >= 0)
        QVERIFY(original.open(QIODevice::ReadOnly));
    // Snapshots from before the save, to show that it leaves nothing behind and, where it fails,
    // creates nothing.
    QStringList folderEntries = entriesOf(folder);
    const QStringList linkFolderEntries = entriesOf(linkFolder);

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
    // A failed save reports the path the program used, the link's own when there is one.
    QCOMPARE(saveError(path, customSettings()), succeeds ? QString() : unableToWrite(path));

    // A successful save with no file before adds the target's name to the folder.
    if (succeeds && mode < 0)
        folderEntries.append(QFileInfo(target).fileName());
    folderEntries.sort();
    QCOMPARE(entriesOf(folder), folderEntries);
    // The link itself and its folder's entries stay as they were.
    if (link != Link::None) {
        QCOMPARE(entriesOf(linkFolder), linkFolderEntries);
        QByteArray stored(4096, '\0');
        const ssize_t size = ::readlink(QFile::encodeName(path).constData(), stored.data(), stored.size());
        QVERIFY(size > 0);
        QCOMPARE(QFile::decodeName(stored.first(size)), linkText);
    }
    if (!succeeds) {
        // A failed save leaves no file where there was none and the old bytes where there was one.
        QCOMPARE(readBytes(target), mode < 0 ? QByteArray("<unreadable>") : before);
        return;
    }
    QCOMPARE(readBytes(target), "[VORTAN]\n" + customLines("\n"));
    struct stat now = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &now), 0);
    // A newly created file gets mode 0600, also when it is reached through a link.
    if (mode < 0) {
        QCOMPARE(static_cast<int>(now.st_mode & 07777), 0600);
        return;
    }
    // A replaced file keeps the mode, owner and group of the one it replaced.
    QCOMPARE(static_cast<int>(now.st_mode & 07777), mode);
    QCOMPARE(now.st_uid, old.st_uid);
    QCOMPARE(now.st_gid, old.st_gid);
    // Written in place it is the same file; otherwise a new one replaced it whole.
    QCOMPARE(now.st_ino == old.st_ino, inPlace);
}

void TestIniFile::unchangedFileIsNotWritten()
{
    // Nothing could be written here: a file made read-only in a folder that takes no new files.
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString dir = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(dir));
    const QString path = settingsFilePath(dir);
    // Each value here reads back as the matching customSettings field despite case, quotes and
    // blanks, so the save has nothing to change and must succeed without writing.
    const QByteArray before = "[Vortan]\r\ndatabase = erp2\r\nHOST=\"db.local\"\r\nLOGIN=anna\r\nPASSWORD=p w\\d\r\n"
                              "PORT=33o6\r\nTIMER=soon\r\n[OTHER]\r\nNAME=caf\xe9\r\n";
    QVERIFY(writeBytes(path, before));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const UnwritableDirectory lock(dir);
    QVERIFY2(lock.locked(), qPrintable(lock.failure()));

    QCOMPARE(saveError(path, customSettings()), QString());
    QCOMPARE(readBytes(path), before);
}

void TestIniFile::laterKeyFails_data()
{
    QTest::addColumn<bool>("folderLocked");
    // An open folder lets the save go through a temporary file, while a locked one makes it write
    // in place.
    QTest::newRow("temporary file") << false;
    QTest::newRow("in place") << true;
}

void TestIniFile::laterKeyFails()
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
        // No file may grow past the original length: HOST gives back 4 bytes (".old") and PASSWORD
        // then needs 5 ("p w\d"), one byte past the limit.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()));
        limited = limit.isSet();
        error = saveError(path, customSettings());
    }
    // Without the limit in force, the failure checked below would prove nothing.
    QVERIFY(limited);
    QCOMPARE(error, unableToWrite(path));
    // In both rows the keys before PASSWORD stay saved: HOST already reads db.local, while
    // PASSWORD, PORT and TIMER keep their old values.
    QCOMPARE(readBytes(path), QByteArray("[VORTAN]\nDATABASE=erp2\nHOST=db.local\nLOGIN=anna\nPASSWORD=\nPORT=3306\n"
                                         "TIMER=10000\n"));
    // No temporary file is left behind after the failure.
    QCOMPARE(entriesOf(dir), QStringList{"ERP.INI"});
}

void TestIniFile::pathIsDirectory()
{
    const QString path = m_dir.filePath(QStringLiteral("dir.ini"));
    QVERIFY(QDir().mkdir(path));

    // A folder in the file's place loads as the defaults, and saving to it fails without changing
    // it.
    QCOMPARE(fields(loadSettings(path)), fields(Settings()));
    QCOMPARE(saveError(path, Settings()), unableToWrite(path));
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).isEmpty());
    QVERIFY(QDir().rmdir(path));
}

// Runs with a QCoreApplication only, since no widget is created.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
