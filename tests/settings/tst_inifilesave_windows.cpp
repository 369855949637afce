#include "settings/Settings.h"

#include "IniFileTesting.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <windows.h>
using namespace IniFileTesting;

// What another program does with ERP.INI while the window saves it: the ERP's tools may keep it open.
enum class HeldOpen
{
    No,
    SharingReads, // open for reading and writing; others may read it, not change or delete it
    SharingAll,
    Exclusively,
};
Q_DECLARE_METATYPE(HeldOpen)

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

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The file's identity on its volume: a file replaced whole has a new one.
quint64 fileIndex(const QString& path)
{
    const Handle file(CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information = {};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &information))
        return 0;
    return (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

Handle holdOpen(const QString& path, HeldOpen how)
{
    DWORD share = 0;
    if (how == HeldOpen::SharingReads)
        share = FILE_SHARE_READ;
    else if (how == HeldOpen::SharingAll)
        share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return Handle(CreateFileW(native(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

const QString heldOpenReport = QStringLiteral(" (another program has it open: close it and try again)");

} // namespace

class TestIniFileSave : public QObject
{
    Q_OBJECT

private slots:
    void saveOnDisk_data();
    void saveOnDisk();
};

void TestIniFileSave::saveOnDisk_data()
{
    // clang-format off
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("attributes");          // the file's, before the save and after it
    QTest::addColumn<HeldOpen>("heldOpen");
    QTest::addColumn<bool>("leftoverOfCutSave");  // a save cut short left its temporary file beside ERP.INI
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("report");          // what follows "Unable to write to PATH" when it fails

    const int archive = FILE_ATTRIBUTE_ARCHIVE;
    QTest::newRow("no file") << false << archive << HeldOpen::No << false << true << QString();
    QTest::newRow("file") << true << archive << HeldOpen::No << false << true << QString();
    QTest::newRow("hidden file") << true << int(FILE_ATTRIBUTE_HIDDEN | archive) << HeldOpen::No << false << true << QString();
    QTest::newRow("read-only attribute") << true << int(FILE_ATTRIBUTE_READONLY | archive) << HeldOpen::No << false << false << QString();
    QTest::newRow("held open, others may read") << true << archive << HeldOpen::SharingReads << false << false << heldOpenReport;
    QTest::newRow("held open exclusively") << true << archive << HeldOpen::Exclusively << false << false << heldOpenReport;
    QTest::newRow("held open, all shared") << true << archive << HeldOpen::SharingAll << false << true << QString();
    QTest::newRow("after a save cut short") << true << archive << HeldOpen::No << true << true << QString();
    // clang-format on
}

void TestIniFileSave::saveOnDisk()
{
    QFETCH(bool, exists);
    QFETCH(int, attributes);
    QFETCH(HeldOpen, heldOpen);
    QFETCH(bool, leftoverOfCutSave);
    QFETCH(bool, succeeds);
    QFETCH(QString, report);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString folder = parent.filePath(QStringLiteral("f\u00fcle"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = settingsFilePath(folder);
    const QByteArray before = "[EMPRESA]\r\nNOME=Jo\xe3o\r\n[VORTAN]\r\nDATABASE=old\r\n";
    const QByteArray after = "[EMPRESA]\r\nNOME=Jo\xe3o\r\n[VORTAN]\r\n" + customLines("\r\n");
    quint64 indexBefore = 0;
    Handle keeper(INVALID_HANDLE_VALUE);
    if (exists) {
        QVERIFY(writeBytes(path, before));
        QVERIFY(SetFileAttributesW(native(path).c_str(), DWORD(attributes)));
        indexBefore = fileIndex(path);
        QVERIFY(indexBefore != 0);
        // Held, without access to its bytes, the old file cannot hand its index on to a new one.
        keeper.reset(CreateFileW(native(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        QVERIFY(keeper.get() != INVALID_HANDLE_VALUE);
    }
    if (leftoverOfCutSave) {
        const QString leftover =
            QDir(folder).filePath(QStringLiteral("~vortan-%1-0.tmp").arg(QString::number(GetCurrentProcessId())));
        QVERIFY(writeBytes(leftover, "[VORTAN]\r\nDATA"));
    }
    QStringList entries = entriesOf(folder);
    Handle other(INVALID_HANDLE_VALUE);
    if (heldOpen != HeldOpen::No) {
        other = holdOpen(path, heldOpen);
        QVERIFY(other.get() != INVALID_HANDLE_VALUE);
    }

    QCOMPARE(saveError(path, customSettings()), succeeds ? QString() : unableToWrite(path) + report);

    // A file deleted while open keeps its name until the last handle goes.
    other.reset();
    keeper.reset();
    if (!exists)
        entries.append(QStringLiteral("ERP.INI"));
    entries.sort();
    QCOMPARE(entriesOf(folder), entries);
    QCOMPARE(readBytes(path), succeeds ? (exists ? after : "[VORTAN]\r\n" + customLines("\r\n")) : before);
    if (!exists)
        return;
    QCOMPARE(int(GetFileAttributesW(native(path).c_str())), attributes);
    // A file saved was replaced whole, never rewritten where a cut could leave half of it.
    QCOMPARE(fileIndex(path) != indexBefore, succeeds);
}

QTEST_GUILESS_MAIN(TestIniFileSave)
#include "tst_inifilesave_windows.moc"
