#include "TestHelpers.h"
#include "TestServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// The program as a user starts it: its own executable in a folder of its own, from whatever folder the shell is in.
namespace {

// An ERP.INI for the test server's schema that logs in as login; no tick ever comes.
bool writeSettings(const QString& dir, const QString& login)
{
    const TestServer::Info& server = TestServer::info();
    QFile file(dir + QStringLiteral("/ERP.INI"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=0\n")
                   .arg(server.database, server.host, login, server.password, QString::number(server.port))
                   .toUtf8());
    return true;
}

// Whether the server saw a login attempt by user, accepted or refused.
bool triedToLogIn(const GeneralLog& log, const QString& user)
{
    for (const GeneralLog::Entry& entry : log.entries()) {
        if (entry.command == QLatin1String("Connect") &&
            (entry.argument.startsWith(user + u'@') || entry.argument.contains(u'\'' + user + u'\'')))
            return true;
    }
    return false;
}

// Copies the folder source, whole, to target.
bool copyFolder(const QString& source, const QString& target)
{
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target + u'/' + QDir(source).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(file, copy))
            return false;
    }
    return true;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void settingsFileBesideTheExecutable();
};

void StartupTest::settingsFileBesideTheExecutable()
{
    // Each ERP.INI logs in with a login of its own, so the server's log tells which one the program read.
    const QString besideLogin = TestServer::info().user;
    const QString currentLogin = QStringLiteral("vortan_current_folder");
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    QVERIFY(programDir.isValid() && currentDir.isValid());
    const QString program = programDir.filePath(QFileInfo(QStringLiteral(VORTAN_EXECUTABLE)).fileName());
    QVERIFY(QFile::copy(QStringLiteral(VORTAN_EXECUTABLE), program));
    for (const QString& companion : QStringLiteral(VORTAN_EXECUTABLE_COMPANIONS).split(u';', Qt::SkipEmptyParts)) {
        const QString source = companion.section(u'=', 0, 0);
        QVERIFY2(copyFolder(source, programDir.filePath(companion.section(u'=', 1))), qPrintable(source));
    }
    QVERIFY(writeSettings(programDir.path(), besideLogin));
    QVERIFY(writeSettings(currentDir.path(), currentLogin));

    Sent sent;
    QProcess vortan;
    // The test's own environment, its platform plugin included: offscreen here, Windows' own under wine.
    vortan.setWorkingDirectory(currentDir.path());
    vortan.setProcessChannelMode(QProcess::ForwardedChannels);
    vortan.start(program, {});
    QVERIFY2(vortan.waitForStarted(), qPrintable(vortan.errorString()));
    const auto stop = qScopeGuard([&vortan] {
        vortan.kill();
        vortan.waitForFinished();
    });

    // The connection test at start-up logs in with one of them.
    QTRY_VERIFY_WITH_TIMEOUT(triedToLogIn(sent.log(), besideLogin) || triedToLogIn(sent.log(), currentLogin) ||
                                 vortan.state() == QProcess::NotRunning,
                             30000);
    QCOMPARE(vortan.state(), QProcess::Running);
    QVERIFY(!triedToLogIn(sent.log(), currentLogin));
    QCOMPARE(sent.connects(), 1);
    QTRY_COMPARE(sent.all(), QStringList{isolation});
}

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
