/*
 * Tests for reading and writing the ERP.INI settings file. They cover how its path is built, how
 * its six fields and two TLS keys are loaded with defaults, and how a missing file is told from an
 * unreadable one. They also cover how a save rewrites only the lines it must, keeping encoding and
 * line ends, and how unknown keys are reported. Each test puts bytes in a temporary folder, calls
 * readSettingsFile, saveSettings or IniText::withValue, and compares either the six fields
 * (through IniFileTesting's fields and withFields) or the file's exact bytes.
 */
#include "settings/IniText.h"
#include "settings/Settings.h"

#include "IniFileTesting.h"
#include "Platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace IniFileTesting;

class TestIniFile : public QObject
{
    Q_OBJECT

private slots:
    // Every test writes into m_dir, so none can run if the temporary folder could not be made.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void settingsPath_data();
    void settingsPath();
    void load_data();
    void load();
    void missingFileToldFromUnreadableOne_data();
    void missingFileToldFromUnreadableOne();
    void save_data();
    void save();
    void lineEndOfTextWithoutOne_data();
    void lineEndOfTextWithoutOne();
    void pathIsDirectory();
    void tlsKeysAreReadAndNeverWritten_data();
    void tlsKeysAreReadAndNeverWritten();
    void unknownKeysAreNamed_data();
    void unknownKeysAreNamed();

private:
    // One folder for the whole run. save() demands that it hold ERP.INI alone, so every other test
    // must remove whatever else it creates there.
    QTemporaryDir m_dir;
    // The same name settingsFilePath appends, so both kinds of test use one file.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("ERP.INI")); }
};

void TestIniFile::settingsPath_data()
{
    // clang-format off
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    // The separator is never doubled: "/home/anna/" also gives "/home/anna/ERP.INI".
    QTest::newRow("without separator") << "/home/anna" << "/home/anna/ERP.INI";
    QTest::newRow("with separator") << "/home/anna/" << "/home/anna/ERP.INI";
    // The root keeps its single slash, giving "/ERP.INI" rather than "//ERP.INI".
    QTest::newRow("root") << "/" << "/ERP.INI";
    // A relative folder stays relative; nothing makes it absolute.
    QTest::newRow("relative") << "conf" << "conf/ERP.INI";
    // clang-format on
}

void TestIniFile::settingsPath()
{
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(settingsFilePath(dir), expected);
}

void TestIniFile::load_data()
{
    // clang-format off
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    // The defaults in the order of fields(): database, host, login, password, port, timer.
    const QStringList defaults = {"ERP", "LOCALHOST", "mevo", "", "3306", "10000"};
    QTest::newRow("missing file") << false << QByteArray() << defaults;
    QTest::newRow("empty file") << true << QByteArray() << defaults;
    // Keys count only inside [VORTAN]; HOST in [OTHER] leaves every default.
    QTest::newRow("section missing") << true << QByteArray("[OTHER]\nHOST=elsewhere\n") << defaults;
    QTest::newRow("keys missing") << true << QByteArray("[VORTAN]\nHOST=db.local\n") << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    // A key that is present but empty gives an empty field, not the default. "LOGIN=  " trims to
    // empty, while the absent TIMER keeps 10000.
    QTest::newRow("keys empty") << true << QByteArray("[VORTAN]\nDATABASE=\nLOGIN=  \nPORT=\n") << QStringList{"", "LOCALHOST", "", "", "", "10000"};
    // Names match in any case, and the first occurrence wins: HOST=first beats host=second.
    QTest::newRow("duplicate keys") << true << QByteArray("[VORTAN]\nHOST=first\nhost=second\nHOST=third\n") << QStringList{"ERP", "first", "mevo", "", "3306", "10000"};
    // Only the first [VORTAN] section is read, so LOGIN from the second one is ignored.
    QTest::newRow("duplicate sections") << true << QByteArray("[VORTAN]\nHOST=first\n[VORTAN]\nHOST=second\nLOGIN=second\n") << QStringList{"ERP", "first", "mevo", "", "3306", "10000"};
    // Blanks are trimmed before quotes are looked at, and one matching outer pair is removed.
    // "\"anna'" keeps both marks, "a\"b\"" becomes a"b, a lone quote stays, and ' 5 ' keeps its
    // inner blanks.
    QTest::newRow("quotes") << true << QByteArray("[VORTAN]\nDATABASE=\"erp db\"\nHOST=  'db.local'\t\nLOGIN=\"anna'\n" "PASSWORD=\"a\"b\"\nPORT=\"\nTIMER=' 5 '\n") << QStringList{"erp db", "db.local", "\"anna'", "a\"b", "\"", " 5 "};
    // Lines before any section, comments starting with ';' (even after blanks), and later sections
    // are all skipped.
    QTest::newRow("comments and other sections") << true << QByteArray("HOST=no section\n; HOST=comment\n[OTHER]\nHOST=other\n[VORTAN]\n; HOST=comment\n" "\t;LOGIN=comment\nHOST=db.local\n[AFTER]\nLOGIN=after\n") << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    QTest::newRow("lower-case names") << true << QByteArray("[vortan]\nhost=db.local\nDataBase=erp2\n") << QStringList{"erp2", "db.local", "mevo", "", "3306", "10000"};
    // The last line is read without a line end, and the quoted "1" loses its quotes like any other
    // value.
    QTest::newRow("CRLF") << true << QByteArray("[VORTAN]\r\nHOST=db.local\r\nPASSWORD=\r\nPORT=\"1\"\r\nTIMER=2") << QStringList{"ERP", "db.local", "mevo", "", "1", "2"};
    // Blanks around the header, the name and '=' are trimmed; the blank inside "an na" is kept.
    QTest::newRow("blanks around") << true << QByteArray(" \t[VORTAN]\n \tHOST \t= \t db.local \t\nLOGIN=an na\n") << QStringList{"ERP", "db.local", "an na", "", "3306", "10000"};
    // 2047 a's and 2953 b's give only the 2047 a's. LOGIN on the next line is still read, so the
    // rest of the long line does not spill into it.
    QTest::newRow("long value") << true << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') + QByteArray(2953, 'b') + "\nLOGIN=anna\n" << QStringList{"ERP", "LOCALHOST", "anna", QString(2047, u'a'), "3306", "10000"};
    // Backslashes are not escapes: "a\nb\" comes back as written.
    QTest::newRow("backslashes") << true << QByteArray("[VORTAN]\nHOST=srv\\sql\nPASSWORD=a\\nb\\\nLOGIN=anna\n") << QStringList{"ERP", "srv\\sql", "anna", "a\\nb\\", "3306", "10000"};
    // The line splits at its first '=', so the value keeps the second one.
    QTest::newRow("equals sign in value") << true << QByteArray("[VORTAN]\nPASSWORD = a=b\n") << QStringList{"ERP", "LOCALHOST", "mevo", "a=b", "3306", "10000"};
    // Loading does not check values: a port and a timer that are not numbers come back as text.
    QTest::newRow("non-numeric port and timer") << true << QByteArray("[VORTAN]\nPORT=33o6\nTIMER=soon\n") << QStringList{"ERP", "LOCALHOST", "mevo", "", "33o6", "soon"};
    QTest::newRow("UTF-8") << true << QByteArray("[VORTAN]\nPASSWORD=caf\xc3\xa9 \xe2\x82\xac\nLOGIN=J\xc3\xbcrgen\n") << QStringList{"ERP",  "LOCALHOST", QStringLiteral("J\u00fcrgen"), QStringLiteral("caf\u00e9 \u20ac"), "3306", "10000"};
    // One byte that is no UTF-8 makes the whole file Windows-1252, bytes that look like UTF-8 included.
    QTest::newRow("Windows-1252") << true << QByteArray("[VORTAN]\nPASSWORD=caf\xe9 \x80\nLOGIN=J\xc3\xbcrgen\n") << QStringList{"ERP",  "LOCALHOST", QStringLiteral("J\u00c3\u00bcrgen"), QStringLiteral("caf\u00e9 \u20ac"), "3306", "10000"};
    // A UTF-8 byte order mark is skipped, so the header that follows still names [VORTAN].
    QTest::newRow("UTF-8 byte order mark") << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=db.local\n") << QStringList{"ERP", "db.local", "mevo", "", "3306", "10000"};
    // The mark stays skipped even when the rest of the file decodes as Windows-1252.
    QTest::newRow("byte order mark, Windows-1252") << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=caf\xe9\n") << QStringList{"ERP", QStringLiteral("caf\u00e9"), "mevo", "", "3306", "10000"};
    // clang-format on
}

void TestIniFile::load()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);

    // A missing file is made by removing the one an earlier row wrote.
    if (exists)
        QVERIFY(writeBytes(iniPath(), content));
    else
        QFile::remove(iniPath());
    // Comparing as a six-item list shows which field differs.
    QCOMPARE(fields(readSettingsFile(iniPath()).values), expected);
}

void TestIniFile::missingFileToldFromUnreadableOne_data()
{
    // clang-format off
    QTest::addColumn<QString>("what"); // what stands at the file's name
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("read");

    // Nothing at the path is the only plain case of a missing file.
    QTest::newRow("nothing") << "nothing" << true << false;
    // A folder at the file's name exists, so it is not missing, but it cannot be read.
    QTest::newRow("a folder") << "folder" << false << false;
    QTest::newRow("a file") << "file" << false << true;
    // Whether the file is there cannot be told, so it is not taken for missing.
    QTest::newRow("behind a folder that may not be searched") << "behind a locked folder" << false << false;
    // A link whose target does not exist counts as missing.
    QTest::newRow("a link to nothing") << "link to nothing" << true << false;
    // A link to itself cannot be opened, yet something stands at the name, so it is not missing.
    QTest::newRow("a link to itself") << "link to itself" << false << false;
    // clang-format on
}

void TestIniFile::missingFileToldFromUnreadableOne()
{
    QFETCH(QString, what);
    QFETCH(bool, missing);
    QFETCH(bool, read);
    // Link rows are skipped where the platform cannot make symbolic links.
    if (what.startsWith(QLatin1String("link")))
        SKIP_IF_UNABLE(Platform::whyNoSymbolicLinks());

    const QString lockedFolder = m_dir.filePath(QStringLiteral("locked"));
    // Only the locked-folder row reads from a file inside the subfolder; every other row uses
    // ERP.INI itself.
    const QString path = what == QLatin1String("behind a locked folder") ? settingsFilePath(lockedFolder) : iniPath();
    // Owner rights come back first, or a folder without search rights could not be emptied. Both a
    // folder and a file at ERP.INI are removed, because different rows leave each.
    const auto clear = [&] {
        QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir(lockedFolder).removeRecursively();
        QDir(iniPath()).removeRecursively();
        QFile::remove(iniPath());
    };
    // Clearing before the row and again through the guard means a row that fails halfway leaves
    // nothing to spoil the next rows or save()'s check of the folder.
    clear();
    const auto cleared = qScopeGuard(clear);
    if (what == QLatin1String("link to nothing")) {
        // QFile::link takes the target first, then the link's own name.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere.ini")), path));
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("ERP.INI")));
    } else if (what == QLatin1String("link to itself")) {
        QVERIFY(QFile::link(path, path));
    } else if (what == QLatin1String("file")) {
        QVERIFY(writeBytes(path, "[VORTAN]\nHOST=db.local\n"));
    } else if (what == QLatin1String("behind a locked folder")) {
        QVERIFY(QDir().mkdir(lockedFolder));
        QVERIFY(writeBytes(path, "[VORTAN]\nHOST=db.local\n"));
        // Without the execute bit the folder cannot be searched, so the file inside cannot be
        // reached.
        QVERIFY(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner));
        // If the file still opens, the mode has no effect here and the row could prove nothing.
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this process searches a folder whatever its mode says (as root, or where modes are no access "
                  "list)");
    }

    QFile probe(path);
    // The expected readError is the system's own text for opening the same path, or empty when
    // that open succeeds.
    const QString systemSays = probe.open(QIODevice::ReadOnly) ? QString() : probe.errorString();
    const SettingsRead found = readSettingsFile(path);
    QCOMPARE(found.missing, missing);
    QCOMPARE(found.readError, systemSays);
    // A file counts as read exactly when there was no error. Only then does HOST come from it;
    // otherwise the default LOCALHOST remains.
    QCOMPARE(found.readError.isEmpty(), read);
    QCOMPARE(found.values.host, read ? QStringLiteral("db.local") : QStringLiteral("LOCALHOST"));
}

void TestIniFile::save_data()
{
    // clang-format off
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<SettingsValues>("settings");
    QTest::addColumn<QByteArray>("expected");
    // The six fields as a load reads them back.
    QTest::addColumn<QStringList>("reloaded");

    // customSettings has a blank and a backslash in the password and a port and timer that are not
    // numbers. All are saved and reloaded unchanged.
    const SettingsValues custom = customSettings();
    const QByteArray lf = "\n";
    const QByteArray crlf = "\r\n";
    // A file without a line end yet gets those of the platform's own text files.
    const QByteArray fresh = Platform::newFileLineEnd();
    const QStringList asSaved = fields(custom);

    // With no file, the save writes the header and then all six keys in field order, each ending
    // with the platform's line end.
    QTest::newRow("defaults, no file") << false << QByteArray() << SettingsValues() << QByteArray("[VORTAN]\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPASSWORD=\nPORT=3306\nTIMER=10000\n").replace("\n", fresh) << fields(SettingsValues());
    QTest::newRow("empty file") << true << QByteArray() << custom << "[VORTAN]" + fresh + customLines(fresh) << asSaved;
    // A file that already has a line end passes its LF to every added line.
    QTest::newRow("section header only") << true << QByteArray("[VORTAN]\n") << custom << "[VORTAN]\n" + customLines(lf) << asSaved;
    // Keys found in place are rewritten where they stand, under their upper-case names (port
    // becomes PORT, Password becomes PASSWORD). Comments, their order and [OTHER] stay as they
    // were.
    QTest::newRow("all keys in place, CRLF") << true << QByteArray("; ERP\r\n[VORTAN]\r\nTIMER=1\r\n; keep me\r\nport = 2\r\nPassword=x\r\nLOGIN=y\r\n" "HOST=z\r\nDATABASE=w\r\n[OTHER]\r\nHOST=other\r\n") << custom << QByteArray("; ERP\r\n[VORTAN]\r\nTIMER=soon\r\n; keep me\r\nPORT=33o6\r\nPASSWORD=p w\\d\r\n" "LOGIN=anna\r\nHOST=db.local\r\nDATABASE=erp2\r\n[OTHER]\r\nHOST=other\r\n") << asSaved;
    // Missing keys go after the section's last key line (HOST=old), ahead of the trailing comment
    // and blank line. The commented ;PORT=1 does not count as present.
    QTest::newRow("missing keys before another section") << true << QByteArray("[VORTAN]\n;PORT=1\nHOST=old\n; about OTHER\n\n[OTHER]\nPORT=2\n") << custom << QByteArray("[VORTAN]\n;PORT=1\nHOST=db.local\nDATABASE=erp2\nLOGIN=anna\nPASSWORD=p w\\d\nPORT=33o6\n" "TIMER=soon\n; about OTHER\n\n[OTHER]\nPORT=2\n") << asSaved;
    // A missing section is appended at the end, and the Windows-1252 bytes of [OTHER] are kept as
    // they were.
    QTest::newRow("missing section") << true << QByteArray("; top\n[OTHER]\nNAME=caf\xe9\n") << custom << "; top\n[OTHER]\nNAME=caf\xe9\n[VORTAN]\n" + customLines(lf) << asSaved;
    QTest::newRow("missing section, CRLF") << true << QByteArray("[OTHER]\r\nA=1\r\n") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf) << asSaved;
    // A final line without a line end first gets one of the file's kind (CRLF here) before
    // anything is appended.
    QTest::newRow("no final line end, section missing") << true << QByteArray("[OTHER]\r\nA=1") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf) << asSaved;
    QTest::newRow("no final line end, keys missing") << true << QByteArray("[VORTAN]\nDATABASE=old") << custom << "[VORTAN]\n" + customLines(lf) << asSaved;
    // A trailing lone CR is completed to CRLF rather than given a second line end.
    QTest::newRow("last line ends in a lone CR, section missing") << true << QByteArray("[OTHER]\r\nA=1\r") << custom << "[OTHER]\r\nA=1\r\n[VORTAN]\r\n" + customLines(crlf) << asSaved;
    QTest::newRow("last line ends in a lone CR, keys missing") << true << QByteArray("[VORTAN]\r\nEXTRA=1\r") << custom << "[VORTAN]\r\nEXTRA=1\r\n" + customLines(crlf) << asSaved;
    // When every key is replaced in place, the missing final line end stays missing.
    QTest::newRow("no final line end, keys in place") << true << QByteArray("[VORTAN]\nDATABASE=a\nHOST=b\nLOGIN=c\nPASSWORD=d\nPORT=e\nTIMER=f") << custom << customLines(lf).prepend("[VORTAN]\n").chopped(1) << asSaved;
    // Only the first section is edited. Its first host line is replaced and renamed; host=b and
    // all of [Vortan] keep their bytes, and LOGIN is added to the first section because login=c
    // lies in the second.
    QTest::newRow("duplicates, lower-case") << true << QByteArray("[vortan]\nhost=a\nhost=b\n[Vortan]\nlogin=c\n") << custom << QByteArray("[vortan]\nHOST=db.local\nhost=b\nDATABASE=erp2\nLOGIN=anna\nPASSWORD=p w\\d\nPORT=33o6\n" "TIMER=soon\n[Vortan]\nlogin=c\n") << asSaved;

    // The file's encoding: a character it cannot hold is written as "?" and reads back so.
    const QString cafe = QStringLiteral("caf\u00e9");
    const QString juergen = QStringLiteral("J\u00fcrgen");
    // The euro sign and the ligature are in Windows-1252 (0x80, 0x9C), the omega and the emoji are not.
    const QString euro = QStringLiteral("\u20ac 5 \u0153");
    const QString omega = QStringLiteral("\u03a91");
    const QString emoji = QStringLiteral("\U0001F600");

    // A character Windows-1252 cannot hold becomes '?': omega gives "?1", and the emoji, two
    // UTF-16 units, gives one '?'. DATABASE and HOST already read as the wanted text, so their
    // bytes, quotes and blanks stay.
    QTest::newRow("Windows-1252 file") << true << QByteArray("[VORTAN]\r\nDATABASE=caf\xe9\r\nHOST = \"db.local\" \r\nLOGIN=x\r\n[OTHER]\r\nNAME=\x80\r\n") << withFields({cafe, "db.local", juergen, euro, omega, emoji}) << QByteArray("[VORTAN]\r\nDATABASE=caf\xe9\r\nHOST = \"db.local\" \r\nLOGIN=J\xfcrgen\r\n" "PASSWORD=\x80 5 \x9c\r\nPORT=?1\r\nTIMER=?\r\n[OTHER]\r\nNAME=\x80\r\n") << QStringList{cafe, "db.local", juergen, euro, "?1", "?"};
    // The save began with a Windows-1252 file, so the later keys go in Windows-1252 too.
    QTest::newRow("Windows-1252 only in the first key changed") << true << QByteArray("[VORTAN]\nDATABASE=caf\xe9\n") << withFields({"erp2", "db.local", juergen, "", "3306", "1"}) << QByteArray("[VORTAN]\nDATABASE=erp2\nHOST=db.local\nLOGIN=J\xfcrgen\nPASSWORD=\nPORT=3306\nTIMER=1\n") << QStringList{"erp2", "db.local", juergen, "", "3306", "1"};
    // The byte order mark is kept, and the file is still written in Windows-1252 because the bytes
    // after the mark are not UTF-8.
    QTest::newRow("Windows-1252 after a byte order mark") << true << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=caf\xe9\n") << withFields({"ERP", QStringLiteral("cr\u00e8me"), "mevo", "", "3306", "10000"}) << QByteArray("\xef\xbb\xbf[VORTAN]\nHOST=cr\xe8me\nDATABASE=ERP\nLOGIN=mevo\nPASSWORD=\nPORT=3306\n" "TIMER=10000\n") << QStringList{"ERP", QStringLiteral("cr\u00e8me"), "mevo", "", "3306", "10000"};
    // In a UTF-8 file every character can be written, so all six reload exactly.
    QTest::newRow("UTF-8 file") << true << QByteArray("[VORTAN]\r\nLOGIN=J\xc3\xbcrgen\r\n") << withFields({cafe, "h", juergen, euro, omega, emoji}) << QByteArray("[VORTAN]\r\nLOGIN=J\xc3\xbcrgen\r\nDATABASE=caf\xc3\xa9\r\nHOST=h\r\n" "PASSWORD=\xe2\x82\xac 5 \xc5\x93\r\nPORT=\xce\xa9\x31\r\nTIMER=\xf0\x9f\x98\x80\r\n") << QStringList{cafe, "h", juergen, euro, omega, emoji};
    // A new file is written in UTF-8.
    QTest::newRow("no file, UTF-8") << false << QByteArray() << withFields({cafe, "h", "u", "", "1", "2"}) << QByteArray("[VORTAN]\nDATABASE=caf\xc3\xa9\nHOST=h\nLOGIN=u\nPASSWORD=\nPORT=1\nTIMER=2\n").replace("\n", fresh) << QStringList{cafe, "h", "u", "", "1", "2"};
    // A value that reads as the field's text keeps its spelling: names in any case, blanks, quotes.
    QTest::newRow("unchanged values keep their bytes") << true << QByteArray("[vortan]\r\n  host = 'db.local'\t\r\nPassword=\"p w\\d\"\r\n") << custom << QByteArray("[vortan]\r\n  host = 'db.local'\t\r\nPassword=\"p w\\d\"\r\nDATABASE=erp2\r\nLOGIN=anna\r\n" "PORT=33o6\r\nTIMER=soon\r\n") << asSaved;
    // Only the first 2047 characters are read; saving them back must not cut the rest off.
    QTest::newRow("long value read back unchanged") << true << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') + "bbb\n" << withFields({"ERP", "LOCALHOST", "mevo", QString(2047, u'a'), "3306", "10000"}) << "[VORTAN]\nPASSWORD=" + QByteArray(2047, 'a') + "bbb\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPORT=3306\nTIMER=10000\n" << QStringList{"ERP", "LOCALHOST", "mevo", QString(2047, u'a'), "3306", "10000"};
    // clang-format on
}

void TestIniFile::save()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(SettingsValues, settings);
    QFETCH(QByteArray, expected);
    QFETCH(QStringList, reloaded);

    if (exists)
        QVERIFY(writeBytes(iniPath(), before));
    else
        QFile::remove(iniPath());

    // The save must succeed and produce exactly the expected bytes. It must reload to the listed
    // fields and leave no extra file behind in the folder.
    QCOMPARE(saveError(iniPath(), settings), QString());
    QCOMPARE(readBytes(iniPath()), expected);
    QCOMPARE(fields(readSettingsFile(iniPath()).values), reloaded);
    QCOMPARE(entriesOf(m_dir.path()), QStringList{"ERP.INI"});
}

void TestIniFile::lineEndOfTextWithoutOne_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("lineEndIfNone"); // given by the caller; LF when it gives none
    QTest::addColumn<QByteArray>("expected");      // HOST=h written into [VORTAN]

    // Empty text has no line end of its own, so the one the caller gives is used.
    QTest::newRow("empty, CRLF given") << QByteArray() << QByteArray("\r\n") << QByteArray("[VORTAN]\r\nHOST=h\r\n");
    QTest::newRow("empty, LF given") << QByteArray() << QByteArray("\n") << QByteArray("[VORTAN]\nHOST=h\n");
    // A single line without an end takes the given one too, both after the header and after the
    // new key.
    QTest::newRow("one line, CRLF given") << QByteArray("[VORTAN]") << QByteArray("\r\n") << QByteArray("[VORTAN]\r\nHOST=h\r\n");
    // A file that has a line end keeps it, whatever is given.
    QTest::newRow("LF file, CRLF given") << QByteArray("[VORTAN]\nLOGIN=a\n") << QByteArray("\r\n") << QByteArray("[VORTAN]\nLOGIN=a\nHOST=h\n");
    // The file's CRLF wins over the LF that was given, even for the section appended to the file.
    QTest::newRow("CRLF file, LF given") << QByteArray("[OTHER]\r\nA=1\r\n") << QByteArray("\n") << QByteArray("[OTHER]\r\nA=1\r\n[VORTAN]\r\nHOST=h\r\n");
    // clang-format on
}

void TestIniFile::lineEndOfTextWithoutOne()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, lineEndIfNone);
    QFETCH(QByteArray, expected);

    const QString section = QStringLiteral("VORTAN");
    const QString key = QStringLiteral("HOST");
    const QString value = QStringLiteral("h");
    // The call passes an explicit encoding, found by encodingOf, and an explicit line end.
    QCOMPARE(IniText::withValue(content, section, key, value, IniText::encodingOf(content), lineEndIfNone), expected);
    // Without the last two arguments withValue must act as if LF were given, so only LF rows can
    // check that form.
    if (lineEndIfNone == "\n")
        QCOMPARE(IniText::withValue(content, section, key, value), expected);
}

void TestIniFile::pathIsDirectory()
{
    const QString path = m_dir.filePath(QStringLiteral("dir.ini"));
    QVERIFY(QDir().mkdir(path));
    const auto removed = qScopeGuard([&] { QDir().rmdir(path); });

    // A folder at the path loads as plain defaults.
    QCOMPARE(fields(readSettingsFile(path).values), fields(SettingsValues()));
    // The save fails with the message naming the folder's absolute path in native separators.
    QCOMPARE(saveError(path, SettingsValues()), unableToWrite(path));
    QVERIFY(QFileInfo(path).isDir());
    // The failed save must leave nothing inside the folder, or rmdir in the guard could not remove
    // it.
    QVERIFY(QDir(path).isEmpty());
}

void TestIniFile::tlsKeysAreReadAndNeverWritten_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("ca");

    // Without the keys the mode is PREFERRED and the CA file is empty.
    QTest::newRow("missing") << QByteArray("[VORTAN]\nHOST=db\n") << "PREFERRED" << "";
    // The mode is trimmed but keeps its case, and the CA path keeps its inner blank.
    QTest::newRow("set") << QByteArray("[VORTAN]\r\nSSLMODE = verify_identity \r\nSSLCA=/etc/ssl/erp ca.pem\r\n") << "verify_identity" << "/etc/ssl/erp ca.pem";
    QTest::newRow("in another section") << QByteArray("[OTHER]\nSSLMODE=DISABLED\n[VORTAN]\nHOST=db\n") << "PREFERRED" << "";
    // A mode that means nothing is still read exactly as written.
    QTest::newRow("a value that means nothing") << QByteArray("[vortan]\nsslmode=YES\n") << "YES" << "";
    // clang-format on
}

void TestIniFile::tlsKeysAreReadAndNeverWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, mode);
    QFETCH(QString, ca);

    QVERIFY(writeBytes(iniPath(), content));
    const SettingsValues read = readSettingsFile(iniPath()).values;
    QCOMPARE(read.sslMode, mode);
    QCOMPARE(read.sslCa, ca);

    // A save of every field leaves the TLS lines as they were, byte for byte, and adds none.
    const SettingsValues changed = customSettings();
    QCOMPARE(saveError(iniPath(), changed), QString());
    // Lines are split on '\n' alone, so a CRLF line keeps its CR and the comparison covers those
    // bytes too.
    const auto tlsLines = [](const QByteArray& bytes) {
        QList<QByteArray> lines;
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.toUpper().contains("SSL"))
                lines.append(line);
        }
        return lines;
    };
    QCOMPARE(tlsLines(readBytes(iniPath())), tlsLines(content));
    // The six fields were still saved, though the TLS lines were left untouched.
    QCOMPARE(fields(readSettingsFile(iniPath()).values), fields(changed));
}

void TestIniFile::unknownKeysAreNamed_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("content");
    // "KEY" for a key nothing reads, "KEY>MEANT" with the key it probably stands for.
    QTest::addColumn<QStringList>("unknown");

    // Every key the settings read is known, whatever its case, so nothing is named.
    QTest::newRow("all known, any case") << QByteArray("[VORTAN]\r\nDatabase=a\r\nhost=b\r\nLOGIN=c\r\nPassword=d\r\n" "PORT=1\r\nTIMER=2\r\nsslmode=REQUIRED\r\nSSLCA=/ca.pem\r\n") << QStringList();
    // A stray separator is still matched to the key it probably stands for.
    QTest::newRow("a separator too many") << QByteArray("[VORTAN]\nSSL_MODE=VERIFY_IDENTITY\nSSL-CA=/ca.pem\n") << QStringList{"SSL_MODE>SSLMODE", "SSL-CA>SSLCA"};
    // Swapped, doubled or missing letters also find their key.
    QTest::newRow("letters slipped") << QByteArray("[VORTAN]\nPASSWROD=x\nTIMMER=5\nDATBASE=erp\nPROT=3306\n") << QStringList{"PASSWROD>PASSWORD", "TIMMER>TIMER", "DATBASE>DATABASE", "PROT>PORT"};
    // Names other programs use map to this file's keys.
    QTest::newRow("other programs' names") << QByteArray("[VORTAN]\nuser=mevo\nPWD=x\nserver=db\nschema=erp\n") << QStringList{"user>LOGIN", "PWD>PASSWORD", "server>HOST", "schema>DATABASE"};
    // The window's field names map to the keys they are saved under.
    QTest::newRow("the window's field names") << QByteArray("[VORTAN]\nusuario=mevo\nsenha=x\nbase=erp\ntempo=5\n") << QStringList{"usuario>LOGIN", "senha>PASSWORD", "base>DATABASE", "tempo>TIMER"};
    // Without a close match only the key is given, even for SSLCERT beside the known SSL keys.
    QTest::newRow("nothing near") << QByteArray("[VORTAN]\nCOLOUR=blue\nSSLCERT=/c.pem\nH=1\n") << QStringList{"COLOUR", "SSLCERT", "H"};
    // Only the first [VORTAN] is read, and a key is named once however often it is written.
    QTest::newRow("other sections and comments") << QByteArray("COLOUR=top\n[OTHER]\nCOLOUR=other\n[vortan]\n; COLOUR=comment\n  Colour = blue \nCOLOUR=red\n" "[VORTAN]\nSHAPE=round\n") << QStringList{"Colour"};
    // Without a [VORTAN] section no key is checked at all.
    QTest::newRow("no section") << QByteArray("[OTHER]\nSSL_MODE=x\n") << QStringList();
    // clang-format on
}

void TestIniFile::unknownKeysAreNamed()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, unknown);

    QVERIFY(writeBytes(iniPath(), content));
    QStringList named;
    // A key is named as written in the file, with ">" and a suggestion only when there is one; the
    // row above expects "Colour", its first spelling.
    for (const UnknownKey& key : unknownKeys(readSettingsFile(iniPath()).keys))
        named.append(key.probablyMeant.isEmpty() ? key.key : key.key + u'>' + key.probablyMeant);
    QCOMPARE(named, unknown);
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
