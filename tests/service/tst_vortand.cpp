#include "ServiceFixture.h"
#include "VortandProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

// vortand run as a user runs it, against the test server: its exit statuses, its lines on standard error, and
// the server's general log for what it sent.
using namespace ServiceFixture;

namespace {

const QString wrongPassword = QStringLiteral("not-the-password-4417");

struct IniValues
{
    QString password = TestServer::info().password;
    QString timer = QStringLiteral("200");
};

} // namespace

class VortandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void onceSendsWhatTheWindowsTickSends_data();
    void onceSendsWhatTheWindowsTickSends();
    void checkGivesTheServersAnswer_data();
    void checkGivesTheServersAnswer();
    void unusableStartGivesOneLine_data();
    void unusableStartGivesOneLine();
    void warnsWhenOthersCanReadTheFile_data();
    void warnsWhenOthersCanReadTheFile();
    void signalEndsTheServiceWhenIdle_data();
    void signalEndsTheServiceWhenIdle();
    void sigtermWaitsForTheCheckInProgress();
    void sighupAppliesANewInterval();
    void sighupConnectsWithNewSettings();
    void sighupKeepsTheSettingsOfABrokenFile_data();
    void sighupKeepsTheSettingsOfABrokenFile();
    void serverStoppedAndStartedAgain();
    void linksNeitherGuiNorWidgets();

private:
    QString writeIni(const IniValues& values, const QString& name = QStringLiteral("vortan.ini"));
    VortandProcess& start(const QStringList& arguments,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          const QString& program = QStringLiteral(VORTAND_PATH));
    // Starts the service on an ini with the values and waits until it has started and tested the connection
    // (or has ended).
    VortandProcess& startService(const IniValues& values, const QStringList& more = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<VortandProcess>> m_processes;
};

void VortandTest::initTestCase()
{
    try {
        QCOMPARE(TestServer::select(QStringLiteral("select 1")), QList<QStringList>{{QStringLiteral("1")}});
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

void VortandTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    createTables();
}

void VortandTest::cleanup()
{
    // Whatever the test did, no line of any run may show a password, the server's or a wrong one.
    for (const auto& process : m_processes) {
        const QString output = process->allOutput();
        for (const QString& secret : {TestServer::info().password, wrongPassword})
            QVERIFY2(!output.contains(secret), qPrintable(output));
    }
    m_processes.clear();
    m_dir.reset();
}

QString VortandTest::writeIni(const IniValues& values, const QString& name)
{
    // As an administrator might write it: comments, another section, CRLF, keys in any case, blanks.
    const TestServer::Info& server = TestServer::info();
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(
        QStringLiteral("; the restaurant's database\r\n[other]\r\nTIMER=1\r\n\r\n[vortan]\r\n"
                       "database = %1\r\nHost=%2\r\nlogin=%3\r\nPASSWORD=%4\r\nPort=%5\r\ntimer=%6\r\n")
            .arg(server.database, server.host, server.user, values.password, QString::number(server.port), values.timer)
            .toUtf8());
    return path;
}

VortandProcess& VortandTest::start(const QStringList& arguments, const QProcessEnvironment& environment,
                                   const QString& program)
{
    m_processes.push_back(std::make_unique<VortandProcess>(arguments, environment, program));
    return *m_processes.back();
}

VortandProcess& VortandTest::startService(const IniValues& values, const QStringList& more)
{
    VortandProcess& service = start(QStringList{QStringLiteral("--config"), writeIni(values)} + more);
    // The start line, then the connection test's.
    const bool started = QTest::qWaitFor([&] { return service.lines().size() >= 2 || !service.isRunning(); }, 15000);
    Q_UNUSED(started); // the caller checks that it runs, with its output for a reason
    return service;
}

void VortandTest::onceSendsWhatTheWindowsTickSends_data()
{
    QTest::addColumn<QString>("data");            // SQL run on the fresh tables
    QTest::addColumn<QString>("timer");           // in the settings file
    QTest::addColumn<QStringList>("sent");        // by the one check, in order
    QTest::addColumn<QList<QStringList>>("rows"); // of mesa afterwards
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("failure"); // the one line of a failed check names this; none when it worked

    const QStringList reads{isolation, workingDate, tableList()};
    QTest::newRow("restaurant") << restaurant << "200" << reads + restaurantWrites << restaurantAfter << 0 << QString();
    // One check needs no interval: cron may share the service's file or the window's.
    QTest::newRow("interval 0") << restaurant << "0" << reads + restaurantWrites << restaurantAfter << 0 << QString();
    QTest::newRow("no tables") << QString() << "200" << reads << QList<QStringList>{} << 0 << QString();
    // Without a working date nothing is decided: every table would look empty and be freed.
    QTest::newRow("no working date") << QStringLiteral("delete from parametros;") + restaurant << "200"
                                     << QStringList{isolation, workingDate} << restaurantBefore << 1
                                     << QStringLiteral("Data de atendimento não encontrada na tabela parametros");
    // A row without a number names no table to write to.
    QTest::newRow("table without a number")
        << QStringLiteral("alter table mesa drop primary key, modify codigo int null;"
                          "insert into mesa values (null, 'L'), (1, 'L');"
                          "insert into items_atendimento (mesa, status, data) values (1, 'A', '%1')")
               .arg(day)
        << "200" << reads + QStringList{update(1, 'C')} << QList<QStringList>{{"NULL", "L"}, {"1", "C"}} << 0
        << QString();
    // The first refused statement ends the script: the ones after it are not sent.
    QTest::newRow("server refuses an update")
        << restaurant + QStringLiteral(";create trigger closed before update on mesa for each row ") + refusal << "200"
        << reads + QStringList{update(1, 'C')} << restaurantBefore << 1
        << QStringLiteral("SQL Error: mesa is closed for the day");
}

void VortandTest::onceSendsWhatTheWindowsTickSends()
{
    QFETCH(QString, data);
    QFETCH(QString, timer);
    QFETCH(QStringList, sent);
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, exitCode);
    QFETCH(QString, failure);

    if (!data.isEmpty())
        TestServer::exec(data);
    const QString ini = writeIni({TestServer::info().password, timer});
    QFile file(ini);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = file.readAll();
    file.close();

    const Sent log;
    VortandProcess& once = start({QStringLiteral("--once"), QStringLiteral("--config"), ini});
    QVERIFY(once.waitForExit());
    QCOMPARE(once.exitCode(), exitCode);
    QCOMPARE(log.all(), sent);
    QCOMPARE(log.connects(), 1);
    QVERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), rows);
    // A check that worked says nothing; one that failed says why, once.
    if (failure.isEmpty()) {
        QCOMPARE(once.allOutput(), QString());
    } else {
        QCOMPARE(once.lines().size(), 1);
        QVERIFY2(once.lines()[0].contains(failure), qPrintable(once.lines()[0]));
    }
    // The service only ever reads its settings.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), settingsBefore);
}

void VortandTest::checkGivesTheServersAnswer_data()
{
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // in its one line

    QTest::newRow("right password") << true << 0 << TestServer::info().database;
    QTest::newRow("wrong password") << false << 1
                                    << QStringLiteral("Access denied for user '%1'@'").arg(TestServer::info().user);
}

void VortandTest::checkGivesTheServersAnswer()
{
    QFETCH(bool, rightPassword);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    TestServer::exec(restaurant);
    const Sent log;
    VortandProcess& check = start({QStringLiteral("--check"), QStringLiteral("--config"),
                                   writeIni({rightPassword ? TestServer::info().password : wrongPassword})});
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), exitCode);
    QCOMPARE(check.lines().size(), 1);
    QVERIFY2(check.lines()[0].contains(said), qPrintable(check.lines()[0]));
    // A test of the connection and nothing else: no check ran.
    QCOMPARE(log.all(), rightPassword ? QStringList{isolation} : QStringList{});
    QCOMPARE(log.refusedLogins(), rightPassword ? 0 : 1);
    QVERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantBefore);
}

void VortandTest::unusableStartGivesOneLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // DIR stands for the test's folder
    QTest::addColumn<QString>("timer");         // of DIR/vortan.ini; none: no file is written
    QTest::addColumn<bool>("copied");           // run a copy of vortand that lies in DIR
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // DIR stands for the test's folder

    // 78 and 64 are sysexits.h's EX_CONFIG and EX_USAGE.
    const QStringList service{"--config", "DIR/vortan.ini"};
    QTest::newRow("no settings file") << service << QString() << false << 78 << "DIR/vortan.ini";
    QTest::newRow("a folder for a file") << QStringList{"--config", "DIR"} << QString() << false << 78 << "DIR";
    QTest::newRow("no ERP.INI beside the executable") << QStringList{} << QString() << true << 78 << "DIR/ERP.INI";
    QTest::newRow("interval 0") << service << "0" << false << 78 << "TIMER=0";
    QTest::newRow("negative interval") << service << "-5" << false << 78 << "TIMER=-5";
    QTest::newRow("hexadecimal 0") << service << "$0" << false << 78 << "TIMER=$0";
    QTest::newRow("check without a file")
        << QStringList{"--check", "--config", "DIR/vortan.ini"} << QString() << false << 78 << "DIR/vortan.ini";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "200" << false << 64 << "--bogus";
    QTest::newRow("unknown option with a good file") << service + QStringList{"-v"} << "200" << false << 64 << "-v";
    QTest::newRow("once and check") << service + QStringList{"--once", "--check"} << "200" << false << 64 << "--check";
    QTest::newRow("config without its file") << QStringList{"--once", "--config"} << "200" << false << 64 << "--config";
}

void VortandTest::unusableStartGivesOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, timer);
    QFETCH(bool, copied);
    QFETCH(int, exitCode);
    QFETCH(QString, said);

    if (!timer.isNull())
        writeIni({TestServer::info().password, timer});
    QString program = QStringLiteral(VORTAND_PATH);
    if (copied) {
        program = m_dir->filePath(QStringLiteral("vortand"));
        QVERIFY(QFile::copy(QStringLiteral(VORTAND_PATH), program));
    }
    arguments.replaceInStrings(QStringLiteral("DIR"), m_dir->path());
    said.replace(QStringLiteral("DIR"), m_dir->path());

    const Sent log;
    VortandProcess& vortand = start(arguments, QProcessEnvironment::systemEnvironment(), program);
    QVERIFY(vortand.waitForExit());
    QCOMPARE(vortand.exitCode(), exitCode);
    QCOMPARE(vortand.standardOutput(), QString());
    QCOMPARE(vortand.lines().size(), 1);
    QVERIFY2(vortand.lines()[0].contains(said), qPrintable(vortand.lines()[0]));
    QCOMPARE(log.connects() + log.refusedLogins(), 0);
}

void VortandTest::warnsWhenOthersCanReadTheFile_data()
{
    QTest::addColumn<int>("permissions"); // QFile::Permissions of the settings file
    QTest::addColumn<bool>("credential"); // the file lies in the folder systemd names in CREDENTIALS_DIRECTORY
    QTest::addColumn<bool>("warned");

    const int owner = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("owner only") << owner << false << false;
    QTest::newRow("owner read only") << int(QFile::ReadOwner) << false << false;
    QTest::newRow("group can read") << (owner | QFile::ReadGroup) << false << true;
    QTest::newRow("everyone can read") << (owner | QFile::ReadGroup | QFile::ReadOther) << false << true;
    QTest::newRow("others can read, not the group") << (owner | QFile::ReadOther) << false << true;
    QTest::newRow("group can write, not read") << (owner | QFile::WriteGroup) << false << false;
    // systemd's copy for the service: the group bits show the access list that lets the service's user in.
    QTest::newRow("credential with an access list") << (owner | QFile::ReadGroup) << true << false;
}

void VortandTest::warnsWhenOthersCanReadTheFile()
{
    QFETCH(int, permissions);
    QFETCH(bool, credential);
    QFETCH(bool, warned);

    const QString ini = writeIni({});
    QVERIFY(QFile::setPermissions(ini, QFile::Permissions(permissions)));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (credential)
        environment.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), m_dir->path());
    else
        environment.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));

    VortandProcess& check = start({QStringLiteral("--check"), QStringLiteral("--config"), ini}, environment);
    QVERIFY(check.waitForExit());
    QCOMPARE(check.exitCode(), 0);
    const QStringList warnings = check.linesMatching(QStringLiteral("password.*read|read.*password"));
    QCOMPARE(warnings.size(), warned ? 1 : 0);
    if (warned)
        QVERIFY2(warnings[0].contains(ini), qPrintable(warnings[0]));
    // The warning comes on top of the test's own line.
    QCOMPARE(check.lines().size(), warned ? 2 : 1);
}

void VortandTest::signalEndsTheServiceWhenIdle_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void VortandTest::signalEndsTheServiceWhenIdle()
{
    QFETCH(int, signal);

    TestServer::exec(restaurant);
    const Sent log;
    VortandProcess& service = startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 2);

    service.signal(signal);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    // The link is closed, not dropped, and nothing failed on the way.
    QVERIFY(log.allLinksClosed());
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandTest::sigtermWaitsForTheCheckInProgress()
{
    TestServer::exec(restaurant);
    // Another session holds table 2's row: the check's update of table 2 waits for it, the ones after it too.
    QProcess admin;
    admin.setProcessChannelMode(QProcess::SeparateChannels);
    admin.start(QStringLiteral("mariadb"), TestServer::adminClientArguments() << QStringLiteral("--unbuffered"));
    QVERIFY(admin.waitForStarted());
    const auto endAdmin = qScopeGuard([&] {
        admin.closeWriteChannel();
        if (!admin.waitForFinished())
            admin.kill();
    });
    admin.write("begin;\nselect codigo from mesa where codigo = 2 for update;\nselect 'holding';\n");
    QByteArray answers;
    QTRY_VERIFY((answers += admin.readAllStandardOutput()).contains("holding") ||
                admin.state() == QProcess::NotRunning);
    QVERIFY2(admin.state() == QProcess::Running, admin.readAllStandardError().constData());

    const Sent log;
    VortandProcess& service = startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    const QString waiting = QStringLiteral("select count(*) from information_schema.processlist where user = '%1'"
                                           " and info = \"%2\"")
                                .arg(appUser(), update(2, 'F'));
    QTRY_COMPARE_WITH_TIMEOUT(TestServer::select(waiting), QList<QStringList>{{"1"}}, 15000);

    service.signal(SIGTERM);
    // Still waiting: the signal ends nothing in the middle of a script. Then the row is free again.
    QVERIFY(!service.waitForExit(300));
    admin.write("commit;\n");
    QVERIFY(admin.waitForBytesWritten());
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);

    // The connection test at the start, then one check, all of it, and no other after the signal.
    QCOMPARE(log.all(), QStringList({isolation, isolation, workingDate, tableList()}) + restaurantWrites);
    QVERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandTest::sighupAppliesANewInterval()
{
    TestServer::exec(restaurant);
    const Sent log;
    // Ten minutes: no check comes on its own while the test runs.
    VortandProcess& service = startService({TestServer::info().password, QStringLiteral("600000")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QCOMPARE(log.tableReads(), 0);

    writeIni({TestServer::info().password, QStringLiteral("100")});
    service.signal(SIGHUP);
    QTRY_VERIFY(log.tableReads() >= 3);
    QCOMPARE(mesaRows(), restaurantAfter);
    // The same link goes on: the settings to connect with did not change.
    QCOMPARE(log.connects(), 2); // the connection test's, then the checks' one

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandTest::sighupConnectsWithNewSettings()
{
    TestServer::exec(restaurant);
    const Sent log;
    VortandProcess& service = startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 1);
    const QString refused = QStringLiteral("Access denied for user '%1'@").arg(appUser());
    QCOMPARE(service.linesMatching(refused), QStringList());

    // A password the server refuses: the link of the old settings goes, every new one is refused.
    writeIni({wrongPassword, QStringLiteral("100")});
    service.signal(SIGHUP);
    QTRY_VERIFY(log.refusedLogins() >= 3);
    const qsizetype reads = log.tableReads();
    QTRY_VERIFY(log.refusedLogins() >= 5);
    QCOMPARE(log.tableReads(), reads);
    // Said once, however many checks it refuses.
    QCOMPARE(service.linesMatching(refused).size(), 1);

    // The right one again: the checks go on, on a new link.
    writeIni({TestServer::info().password, QStringLiteral("100")});
    service.signal(SIGHUP);
    QTRY_VERIFY(log.tableReads() >= reads + 2);
    QCOMPARE(service.linesMatching(refused).size(), 1);

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    QVERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandTest::sighupKeepsTheSettingsOfABrokenFile_data()
{
    QTest::addColumn<bool>("removed"); // otherwise its interval becomes 0
    QTest::addColumn<QString>("said");

    QTest::newRow("file removed") << true << QString();
    QTest::newRow("interval 0") << false << "TIMER=0";
}

void VortandTest::sighupKeepsTheSettingsOfABrokenFile()
{
    QFETCH(bool, removed);
    QFETCH(QString, said);

    TestServer::exec(restaurant);
    const Sent log;
    VortandProcess& service = startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 1);
    const qsizetype linesBefore = service.lines().size();

    const QString ini = m_dir->filePath(QStringLiteral("vortan.ini"));
    if (removed)
        QVERIFY(QFile::remove(ini));
    else
        writeIni({TestServer::info().password, QStringLiteral("0")});
    service.signal(SIGHUP);
    QTRY_COMPARE(service.lines().size(), linesBefore + 1);
    const QString line = service.lines().last();
    QVERIFY2(line.contains(ini) && line.contains(said), qPrintable(line));

    // The service goes on as it was.
    const qsizetype reads = log.tableReads();
    QTRY_VERIFY(log.tableReads() >= reads + 2);
    QVERIFY(service.isRunning());
    QCOMPARE(service.lines().size(), linesBefore + 1);

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
}

void VortandTest::serverStoppedAndStartedAgain()
{
    TestServer::exec(restaurant);
    // --verbose: a line for each check, so that the test sees them come and go.
    VortandProcess& service =
        startService({TestServer::info().password, QStringLiteral("200")}, {QStringLiteral("--verbose")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    const QString checked = QStringLiteral("^Checked 5 tables");
    QTRY_VERIFY(service.linesMatching(checked).size() >= 2);

    // Between two checks, the service is held while the server goes down, so that the next check finds the
    // link gone rather than the server stopping under it (which is a failure of its own, with its own line).
    const qsizetype checks = service.linesMatching(checked).size();
    QTRY_VERIFY(service.linesMatching(checked).size() > checks);
    service.signal(SIGSTOP);
    ServerResumer resumer;
    TestServer::stop();
    service.signal(SIGCONT);
    const QString failed = QStringLiteral("SQL Error: ");
    QTRY_VERIFY(!service.linesMatching(failed).isEmpty());
    // Several checks fail while the server is down.
    QTest::qWait(1000);

    TestServer::resume();
    const QRegularExpression recovered(QStringLiteral(R"(after (\d+) failed checks over)"));
    QTRY_VERIFY_WITH_TIMEOUT(!service.linesMatching(recovered.pattern()).isEmpty(), 15000);
    const QStringList lines = service.lines();
    const qsizetype recoveredAt = lines.indexOf(service.linesMatching(recovered.pattern()).first());
    QTRY_VERIFY(service.lines().mid(recoveredAt).filter(QRegularExpression(checked)).size() >= 2);
    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);

    // One line for the failure, one for the recovery, which counts the checks that failed meanwhile.
    QCOMPARE(service.linesMatching(failed).size(), 1);
    QCOMPARE(service.linesMatching(recovered.pattern()).size(), 1);
    const int failures = recovered.match(lines[recoveredAt]).captured(1).toInt();
    QVERIFY2(failures >= 3, qPrintable(lines[recoveredAt]));
    QVERIFY(service.lines().indexOf(service.linesMatching(failed).first()) < recoveredAt);
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandTest::linksNeitherGuiNorWidgets()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(VORTAND_PATH)});
    QVERIFY(ldd.waitForFinished());
    const QString libraries = QString::fromUtf8(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QLatin1String("libQt6Core.so")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QLatin1String("libQt6Widgets")), qPrintable(libraries));
}

QTEST_GUILESS_MAIN(VortandTest)
#include "tst_vortand.moc"
