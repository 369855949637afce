#include "DelayProxy.h"
#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

// vortand running as a service against the test server: SIGTERM and SIGINT, when idle and in the middle of a
// check; SIGHUP with new settings, each connection key on its own, a file replaced while it is read, or a broken
// file.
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
    for (const QStringList& row : TestServer::exec(QStringLiteral("show grants for '%1'@'%'").arg(server.user))) {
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
    void sighupRacingASaveReadsOneVersion_data();
    void sighupRacingASaveReadsOneVersion();
    void sighupKeepsTheSettingsOfABrokenFile_data();
    void sighupKeepsTheSettingsOfABrokenFile();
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
    const Sent log{{refusal}};
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 2);

    QVERIFY(service.stop(signal));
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

    const Sent log{{refusal}};
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("100")});
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    const QString waiting = QStringLiteral("select count(*) from information_schema.processlist where user = '%1'"
                                           " and info = \"%2\"")
                                .arg(appUser(), update(2, 'F'));
    QTRY_COMPARE_WITH_TIMEOUT(TestServer::exec(waiting), QList<QStringList>{{"1"}}, 15000);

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
    const Sent log{{refusal}};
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

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandSignalsTest::sighupConnectsWithNewSettings()
{
    TestServer::exec(restaurant);
    const Sent log{{refusal}};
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

    QVERIFY(service.stop());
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
    const Sent sent{{refusal}};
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
        QCOMPARE(TestServer::exec(QStringLiteral("select codigo, status from %1.mesa order by codigo").arg(database)),
                 restaurantAfter);
    }

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.linesMatching(QStringLiteral("fail")), QStringList());
}

void VortandSignalsTest::sighupRacingASaveReadsOneVersion_data()
{
    // Two versions of the file, each a way to the test server that works whole; mixed, the keys of one with those
    // of the other, they name a login the server refuses or a link the other version does not make. USER stands for
    // the program's user, PASSWORD for its password; race_same has that password, race_tls its own and needs TLS.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");

    // clang-format off
    QTest::newRow("HOST and LOGIN") << QStringList{"HOST=127.0.0.1", "LOGIN=USER"} << QStringList{"HOST=localhost", "LOGIN=race_same"};
    QTest::newRow("LOGIN and PASSWORD") << QStringList{"LOGIN=USER", "PASSWORD=PASSWORD"} << QStringList{"LOGIN=race_tls", "PASSWORD=tls-pw"};
    QTest::newRow("HOST and SSLMODE") << QStringList{"HOST=127.0.0.1", "SSLMODE=DISABLED"} << QStringList{"HOST=localhost", "SSLMODE=REQUIRED"};
    QTest::newRow("all four") << QStringList{"HOST=127.0.0.1", "LOGIN=USER", "PASSWORD=PASSWORD", "SSLMODE=DISABLED"} << QStringList{"HOST=localhost", "LOGIN=race_tls", "PASSWORD=tls-pw", "SSLMODE=REQUIRED"};
    // clang-format on
}

void VortandSignalsTest::sighupRacingASaveReadsOneVersion()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);

    const TestServer::Info& server = TestServer::info();
    QStringList setup;
    for (const auto& [login, password, tls] : {std::tuple{"race_same", server.password, ""},
                                               std::tuple{"race_tls", QStringLiteral("tls-pw"), " require ssl"}}) {
        setup << QStringLiteral("drop user if exists '%1'@'%'").arg(QLatin1String(login))
              << QStringLiteral("create user '%1'@'%' identified by '%2'%3")
                     .arg(QLatin1String(login), password, QLatin1String(tls))
              << appGrantsRewritten(QLatin1String(login), server.database);
    }
    TestServer::exec(setup.join(u';'));
    const auto dropUsers =
        qScopeGuard([] { TestServer::exec(QStringLiteral("drop user 'race_same'@'%'; drop user 'race_tls'@'%'")); });

    // A version's file, written as ServiceRuns writes one, with the version's keys in place of the test server's.
    const auto versionOf = [&](const QStringList& keys) {
        IniValues values{server.password, QStringLiteral("100000")};
        for (QString key : keys) {
            key.replace(QStringLiteral("=USER"), u'=' + server.user)
                .replace(QStringLiteral("=PASSWORD"), u'=' + server.password);
            const QString name = key.section(u'=', 0, 0);
            const QString value = key.section(u'=', 1);
            if (name == QLatin1String("HOST"))
                values.host = value;
            else if (name == QLatin1String("LOGIN"))
                values.login = value;
            else if (name == QLatin1String("PASSWORD"))
                values.password = value;
            else
                values.moreLines += key + QStringLiteral("\r\n");
        }
        return values;
    };
    // What the log says of a link each version makes: its host, its login, and whether it is encrypted.
    const auto linkOf = [&](const QStringList& keys) {
        const IniValues values = versionOf(keys);
        return QStringLiteral("%1 %2 %3")
            .arg(values.host.isEmpty() ? server.host : values.host, values.login.isEmpty() ? server.user : values.login)
            .arg(values.moreLines.contains(QLatin1String("DISABLED")) ? QStringLiteral("not encrypted")
                                                                      : QStringLiteral("encrypted"));
    };
    const QString ini = m_runs->writeIni(versionOf(first));
    QByteArray versions[2];
    for (int version = 0; version < 2; ++version) {
        QFile file(m_runs->writeIni(versionOf(version == 0 ? first : second), QStringLiteral("version.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        versions[version] = file.readAll();
    }
    QFile::remove(m_runs->dir().filePath(QStringLiteral("version.ini")));

    VortandProcess& service = m_runs->start({QStringLiteral("--config"), ini});
    QTRY_VERIFY_WITH_TIMEOUT(!service.linesMatching(QStringLiteral("^Connected to ")).isEmpty() || !service.isRunning(),
                             15000);
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));

    // An editor's save, again and again: the new version written beside the file, then renamed over it.
    std::atomic<bool> saving = true;
    std::thread saver([&] {
        const QByteArray temporary = QFile::encodeName(ini + QStringLiteral(".new"));
        const QByteArray target = QFile::encodeName(ini);
        for (int version = 1; saving; version = 1 - version) {
            if (std::FILE* file = std::fopen(temporary.constData(), "wb")) {
                std::fwrite(versions[version].constData(), 1, size_t(versions[version].size()), file);
                std::fclose(file);
                std::rename(temporary.constData(), target.constData());
            }
        }
    });
    const auto stopSaving = qScopeGuard([&] {
        saving = false;
        saver.join();
    });
    const QString reloaded = QStringLiteral("^Settings read again from ");
    for (int reload = 1; reload <= 60; ++reload) {
        service.signal(SIGHUP);
        QTRY_VERIFY_WITH_TIMEOUT(service.linesMatching(reloaded).size() >= reload, 10000);
    }
    // The last reload's connection test is said too.
    QTest::qWait(500);

    const QStringList expected{linkOf(first), linkOf(second)};
    const QRegularExpression connected(
        QStringLiteral(R"(^Connected to database \S+ on (\S+):\d+ as (\S+): (encrypted|not encrypted))"));
    QSet<QString> seen;
    for (const QString& line : service.linesMatching(QStringLiteral("^Connected to "))) {
        const QRegularExpressionMatch match = connected.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const QString link = match.captured(1) + u' ' + match.captured(2) + u' ' + match.captured(3);
        QVERIFY2(expected.contains(link),
                 qPrintable(line + QStringLiteral(" is neither ") + expected.join(QStringLiteral(" nor "))));
        seen.insert(link);
    }
    // Both versions were read, so the saves did race the reloads.
    QCOMPARE(seen.size(), 2);
    QCOMPARE(service.linesMatching(QStringLiteral("failed")), QStringList());
    QVERIFY(service.stop());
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
    const Sent log{{refusal}};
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

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

QTEST_GUILESS_MAIN(VortandSignalsTest)
#include "tst_vortandsignals.moc"
