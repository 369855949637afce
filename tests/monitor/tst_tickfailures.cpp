#include "MonitorFixture.h"
#include "TestHelpers.h"

#include <QTest>

#include <utility>

using namespace MonitorFixture;

// How a tick fails: a table list of the wrong shape, a statement the server refuses, and a link lost during the
// write-back or between ticks.
class TestTickFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void wrongFieldTypeFailsEveryTick();
    void failingUpdateStopsTheScript();
    void linkLostDuringTheWriteBack();
    void serverLostBetweenTicks_data();
    void serverLostBetweenTicks();
};

void TestTickFailures::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestTickFailures::init()
{
    createErpTables(QStringLiteral("2018-06-20"));
}

void TestTickFailures::wrongFieldTypeFailsEveryTick()
{
    TestServer::exec(QStringLiteral("alter table mesa modify codigo bigint"));
    addTablesWithAItems(2);
    Sent sent;
    Monitor monitor;

    for (int tick = 1; tick <= 2; ++tick) {
        const Failure failure = failureOf([&] { monitor.tick(); });
        QVERIFY(failure.thrown);
        QVERIFY2(failure.message.contains(QLatin1String("qaux1")), qPrintable(failure.message));
        QVERIFY2(failure.message.contains(QLatin1String("'mesa'")), qPrintable(failure.message));
        QCOMPARE(monitor.shownRows().size(), 0);
    }
    const QString tables = tableListAsSent(QStringLiteral("2018-06-20"));
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tables, workingDate, tables}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}, {"2", "L"}}));
}

void TestTickFailures::failingUpdateStopsTheScript()
{
    addTablesWithAItems(5);
    // Table 3 refuses any other letter. A trigger's SIGNAL would do as well, but the server logs the SIGNAL
    // statement as if the program had sent it.
    TestServer::exec(QStringLiteral("alter table mesa add constraint mesa3_livre check (codigo <> 3 or status = 'L')"));
    Sent sent;
    Monitor monitor;

    const Failure failure = failureOf([&] { monitor.tick(); });
    QVERIFY(failure.isSqlError);
    QCOMPARE(failure.code, 4025u); // ER_CONSTRAINT_FAILED
    QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: CONSTRAINT `mesa3_livre` failed")),
             qPrintable(failure.message));
    // The five statements went in one batch; the server ran them in order and stopped at the third.
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                          update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "L"}, {"4", "L"}, {"5", "L"}}));
    QCOMPARE(openLinks(), 1);
    QCOMPARE(monitor.shows.size(), 1);
    QCOMPARE(monitor.shownRows().size(), 5);
    QCOMPARE(monitor.shown().value(2), (QStringList{"3", "L", "1", "0"}));

    // The next tick decides every table again from what it reads.
    TestServer::exec(QStringLiteral("alter table mesa drop constraint mesa3_livre"));
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                                       update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "C"}, {"4", "C"}, {"5", "C"}}));
    QCOMPARE(monitor.shows.size(), 2);
}

void TestTickFailures::linkLostDuringTheWriteBack()
{
    addTablesWithAItems(5);
    TestServer::exec(QStringLiteral("delimiter //\n"
                                    "create trigger mesa_kill before update on mesa for each row\n"
                                    "if new.codigo = 3 then kill connection_id(); end if //\n"
                                    "delimiter ;\n"));
    Sent sent;
    Monitor monitor;

    const Failure failure = failureOf([&] { monitor.tick(); });
    QVERIFY(failure.isSqlError);
    QCOMPARE(failure.code, 1927u); // ER_CONNECTION_KILLED
    QCOMPARE(openLinks(), 0);
    // The rows read on the lost link went with it.
    QCOMPARE(monitor.shownRows().size(), 0);
    // The five statements went in one batch, which the link's loss ended at the third. The server logs the
    // trigger's own statement under the connection that fired it.
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")),
                                       update(1, 'C'), update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C'),
                                       QStringLiteral("kill connection_id()")}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "L"}, {"4", "L"}, {"5", "L"}}));

    // The next tick connects anew and decides every table again.
    TestServer::exec(QStringLiteral("drop trigger mesa_kill"));
    const qsizetype resets = monitor.shows.size();
    QVERIFY(monitor.tick());
    QCOMPARE(sent.connects(), 2);
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                          update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "C"}, {"4", "C"}, {"5", "C"}}));
    QCOMPARE(monitor.shows.size(), resets + 1);
    QCOMPARE(monitor.shownRows().size(), 5);
}

void TestTickFailures::serverLostBetweenTicks_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<QString>("sslMode");  // the test server offers TLS, which PREFERRED takes
    QTest::addColumn<QString>("linkKind"); // as the server logs the links' connects

    // Over TLS a lost link shows as the TLS layer's failure; over a plain one, as the library's own codes.
    for (const auto& [sslMode, linkKind] : {std::pair{"PREFERRED", "SSL/TLS"}, std::pair{"DISABLED", "TCP/IP"}}) {
        QTest::addRow("tick while the server is down, %s", sslMode) << "down" << sslMode << linkKind;
        QTest::addRow("server restarted between ticks, %s", sslMode) << "restart" << sslMode << linkKind;
        QTest::addRow("connection killed between ticks, %s", sslMode) << "kill" << sslMode << linkKind;
    }
}

void TestTickFailures::serverLostBetweenTicks()
{
    QFETCH(QString, loss);
    QFETCH(QString, sslMode);
    QFETCH(QString, linkKind);

    addTablesWithAItems(1);
    SettingsValues values = TestServer::fields();
    values.sslMode = sslMode;
    const GeneralLog log;
    Monitor monitor(values);
    QVERIFY(monitor.tick());
    QCOMPARE(linkKinds(log), QStringList{linkKind});
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}}));
    QCOMPARE(monitor.shows.size(), 1);

    // A tick that cannot reach the server fails and lets the grid's rows go with the link.
    const auto failingTick = [&monitor] {
        const Failure failure = failureOf([&] { monitor.tick(); });
        QVERIFY2(failure.isSqlError, qPrintable(failure.message));
        QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
        QCOMPARE(monitor.shownRows().size(), 0);
        QCOMPARE(monitor.shows.size(), 2);
    };
    if (loss == QLatin1String("kill")) {
        const QList<QStringList> links = TestServer::exec(
            QStringLiteral("select id from information_schema.processlist where user = '%1'").arg(appUser()));
        QCOMPARE(links.size(), 1);
        TestServer::exec(QStringLiteral("kill connection %1").arg(links[0][0]));
    } else {
        ServerResumer resumer;
        TestServer::stop();
        if (loss == QLatin1String("down")) {
            // The first tick finds the link dead and cannot connect anew; the second cannot connect at all.
            failingTick();
            if (QTest::currentTestFailed())
                return;
            failingTick();
            if (QTest::currentTestFailed())
                return;
        }
        TestServer::resume();
    }
    // Table 1 now has an "X" item too: the next decision is 'P'.
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '2018-06-20')"));

    // A link that died between ticks costs the next tick nothing: it connects anew on one link, isolation
    // statement first, and runs as usual.
    Sent sent;
    bool checked = false;
    const Failure failure = failureOf([&] { checked = monitor.tick(); });
    QVERIFY2(!failure.thrown, qPrintable(failure.message));
    QVERIFY(checked);
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(linkKinds(sent.log()), QStringList{linkKind});
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'P')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}}));
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"1", "C", "1", "1"}}));
    QCOMPARE(monitor.shows.size(), loss == QLatin1String("down") ? 3 : 2);
}

QTEST_GUILESS_MAIN(TestTickFailures)
#include "tst_tickfailures.moc"
