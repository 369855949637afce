#include "DelayProxy.h"
#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <chrono>
#include <csignal>
#include <memory>

// vortand running as a service against the test server: SIGTERM and SIGINT, when idle and in the middle of a
// check; SIGHUP with new settings, each connection key on its own, or a broken file; a server that stops and
// starts again.
using namespace ServiceFixture;
using IniValues = ServiceRuns::IniValues;

namespace {

// The table lists read on links that logged in since the log's start as login into database: checks on a link
// that the settings read again opened, not on the one that was there before.
qsizetype tableReadsOnLinksOf(const GeneralLog& log, const QString& login, const QString& database)
{
    QSet<qint64> links;
    qsizetype reads = 0;
    for (const GeneralLog::Entry& entry : log.entries()) {
        // A refused login logs a second Connect for its link, with the refusal.
        if (entry.command == QLatin1String("Connect")) {
            if (entry.argument.startsWith(login + u'@') &&
                entry.argument.contains(QStringLiteral(" on ") + database + u' '))
                links.insert(entry.connection);
            else
                links.remove(entry.connection);
        } else if (entry.command == QLatin1String("Query") && links.contains(entry.connection) &&
                   entry.argument == tableList()) {
            ++reads;
        }
    }
    return reads;
}

// The program's user's grants on the test schema, as statements that give them to grantee or on schema.
QStringList appGrantsRewritten(const QString& grantee, const QString& schema)
{
    const TestServer::Info& server = TestServer::info();
    QStringList grants;
    for (const QStringList& row : TestServer::select(QStringLiteral("show grants for '%1'@'%'").arg(server.user))) {
        QString grant = row.value(0);
        if (!grant.contains(u'`' + server.database + u'`'))
            continue; // USAGE on *.*, with the password
        grant.replace(u'`' + server.database + u'`', u'`' + schema + u'`');
        grant.replace(QStringLiteral("TO `%1`@").arg(server.user), QStringLiteral("TO `%1`@").arg(grantee));
        grants.append(grant);
    }
    return grants;
}

} // namespace

class VortandSignalsTest : public VortandTestCase
{
    Q_OBJECT

public:
private slots:
    void signalEndsTheServiceWhenIdle_data();
    void signalEndsTheServiceWhenIdle();
    void sigtermWaitsForTheCheckInProgress();
    void sighupAppliesANewInterval();
    void sighupConnectsWithNewSettings();
    void sighupConnectsWithANewConnectionKey_data();
    void sighupConnectsWithANewConnectionKey();
    void sighupKeepsTheSettingsOfABrokenFile_data();
    void sighupKeepsTheSettingsOfABrokenFile();
    void serverStoppedAndStartedAgain();
};

void VortandSignalsTest::signalEndsTheServiceWhenIdle_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void VortandSignalsTest::signalEndsTheServiceWhenIdle()
{
    QFETCH(int, signal);

    TestServer::exec(restaurant);
    const ServiceSent log;
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 2);

    service.signal(signal);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    // The link is closed, not dropped, and nothing failed on the way.
    // The server logs the link's end a moment after the program has gone.
    QTRY_VERIFY(log.allLinksClosed());
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandSignalsTest::sigtermWaitsForTheCheckInProgress()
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

    const ServiceSent log;
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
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

    // The connection test at the start, the question of how the server runs the table list, then one check, all of
    // it, and no other after the signal.
    QCOMPARE(log.all(), QStringList({isolation, isolation, workingDate, QStringLiteral("EXPLAIN ") + tableList(),
                                     QStringLiteral("SHOW INDEX FROM items_atendimento"), workingDate, tableList()}) +
                            restaurantWrites);
    QTRY_VERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandSignalsTest::sighupAppliesANewInterval()
{
    TestServer::exec(restaurant);
    const ServiceSent log;
    // Ten minutes: no check comes on its own while the test runs.
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("600000")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QCOMPARE(log.tableReads(), 0);

    m_runs->writeIni({TestServer::info().password, QStringLiteral("100")});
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

void VortandSignalsTest::sighupConnectsWithNewSettings()
{
    TestServer::exec(restaurant);
    const ServiceSent log;
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 1);
    const QString refused = QStringLiteral("Access denied for user '%1'@").arg(appUser());
    QCOMPARE(service.linesMatching(refused), QStringList());

    // A password the server refuses: the link of the old settings goes, every new one is refused.
    m_runs->writeIni({ServiceRuns::wrongPassword, QStringLiteral("100")});
    service.signal(SIGHUP);
    QTRY_VERIFY(log.refusedLogins() >= 3);
    const qsizetype reads = log.tableReads();
    QTRY_VERIFY(log.refusedLogins() >= 5);
    QCOMPARE(log.tableReads(), reads);
    // Said once, however many checks it refuses.
    QCOMPARE(service.linesMatching(refused).size(), 1);

    // The right one again: the checks go on, on a new link.
    m_runs->writeIni({TestServer::info().password, QStringLiteral("100")});
    service.signal(SIGHUP);
    QTRY_VERIFY(log.tableReads() >= reads + 2);
    QCOMPARE(service.linesMatching(refused).size(), 1);

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    QTRY_VERIFY(log.allLinksClosed());
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandSignalsTest::sighupConnectsWithANewConnectionKey_data()
{
    QTest::addColumn<QString>("key");

    // Each a second way to the test server: another name for its host, a second schema with the restaurant in
    // it, a second user with the same password and grants, a second listener that forwards to it.
    QTest::newRow("HOST") << "HOST";
    QTest::newRow("DATABASE") << "DATABASE";
    QTest::newRow("LOGIN") << "LOGIN";
    QTest::newRow("PORT") << "PORT";
}

void VortandSignalsTest::sighupConnectsWithANewConnectionKey()
{
    QFETCH(QString, key);

    const TestServer::Info& server = TestServer::info();
    TestServer::exec(restaurant);
    IniValues changed{server.password, QStringLiteral("100")};
    QString login = server.user;
    QString database = server.database;
    QString newValue;
    QString cleanup; // what the administrator made for the row, set once it is there
    const auto cleanUp = qScopeGuard([&] {
        if (!cleanup.isEmpty())
            TestServer::exec(cleanup);
    });
    std::unique_ptr<DelayProxy> proxy;
    if (key == QLatin1String("HOST")) {
        changed.host = newValue = QStringLiteral("localhost");
    } else if (key == QLatin1String("DATABASE")) {
        changed.database = newValue = database = server.database + QStringLiteral("_second");
        // The restaurant as it is before any check, so that the checks on the second schema have work to do.
        QStringList setup{QStringLiteral("drop database if exists ") + database,
                          QStringLiteral("create database ") + database};
        for (const QString& table :
             {QStringLiteral("parametros"), QStringLiteral("mesa"), QStringLiteral("items_atendimento")}) {
            setup << QStringLiteral("create table %1.%3 like %2.%3").arg(database, server.database, table)
                  << QStringLiteral("insert into %1.%3 select * from %2.%3").arg(database, server.database, table);
        }
        setup << appGrantsRewritten(server.user, database);
        TestServer::exec(setup.join(u';'));
        cleanup =
            QStringLiteral("revoke all privileges on %1.* from '%2'@'%'; drop database %1").arg(database, server.user);
    } else if (key == QLatin1String("LOGIN")) {
        changed.login = newValue = login = server.user + QStringLiteral("_second");
        QStringList setup{QStringLiteral("drop user if exists '%1'@'%'").arg(login),
                          QStringLiteral("create user '%1'@'%' identified by '%2'").arg(login, server.password)};
        setup << appGrantsRewritten(login, server.database);
        TestServer::exec(setup.join(u';'));
        cleanup = QStringLiteral("drop user '%1'@'%'").arg(login);
    } else {
        proxy = std::make_unique<DelayProxy>(server.port, std::chrono::milliseconds(0));
        changed.port = newValue = QString::number(proxy->port());
    }

    VortandProcess& service = m_runs->startService({server.password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    const ServiceSent sent;
    QTRY_VERIFY(sent.tableReads() >= 1);

    const GeneralLog log;
    m_runs->writeIni(changed);
    service.signal(SIGHUP);
    const QString reloaded = QStringLiteral("^Settings read again from ");
    QTRY_VERIFY(!service.linesMatching(reloaded).isEmpty());
    const QStringList said = service.linesMatching(reloaded);
    const QRegularExpression namesTheValue(
        QStringLiteral(R"(the next check connects to .*\b%1\b)").arg(QRegularExpression::escape(newValue)));
    QVERIFY2(said.size() == 1 && namesTheValue.match(said[0]).hasMatch(), qPrintable(service.allOutput()));
    // The checks go on on a new link, with the new key.
    QTRY_VERIFY(tableReadsOnLinksOf(log, login, database) >= 2);
    if (proxy)
        QVERIFY(proxy->roundTrips() > 0);
    if (database != server.database) {
        QCOMPARE(TestServer::select(QStringLiteral("select codigo, status from %1.mesa order by codigo").arg(database)),
                 restaurantAfter);
    }

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandSignalsTest::sighupKeepsTheSettingsOfABrokenFile_data()
{
    QTest::addColumn<bool>("removed"); // otherwise its interval becomes 0
    QTest::addColumn<QString>("said");

    QTest::newRow("file removed") << true << QString();
    QTest::newRow("interval 0") << false << "TIMER=0";
}

void VortandSignalsTest::sighupKeepsTheSettingsOfABrokenFile()
{
    QFETCH(bool, removed);
    QFETCH(QString, said);

    TestServer::exec(restaurant);
    const ServiceSent log;
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 1);
    const qsizetype linesBefore = service.linesBesidesThePace().size();

    const QString ini = m_runs->dir().filePath(QStringLiteral("vortan.ini"));
    if (removed)
        QVERIFY(QFile::remove(ini));
    else
        m_runs->writeIni({TestServer::info().password, QStringLiteral("0")});
    service.signal(SIGHUP);
    QTRY_COMPARE(service.linesBesidesThePace().size(), linesBefore + 1);
    const QString line = service.linesBesidesThePace().last();
    QVERIFY2(line.contains(ini) && line.contains(said), qPrintable(line));

    // The service goes on as it was.
    const qsizetype reads = log.tableReads();
    QTRY_VERIFY(log.tableReads() >= reads + 2);
    QVERIFY(service.isRunning());
    QCOMPARE(service.linesBesidesThePace().size(), linesBefore + 1);

    service.signal(SIGTERM);
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 0);
}

void VortandSignalsTest::serverStoppedAndStartedAgain()
{
    TestServer::exec(restaurant);
    // --verbose: a line for each check, so that the test sees them come and go.
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("200")}, {QStringLiteral("--verbose")});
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

QTEST_GUILESS_MAIN(VortandSignalsTest)
#include "tst_vortandsignals.moc"
