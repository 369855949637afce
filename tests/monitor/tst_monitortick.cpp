#include "db/Connection.h"
#include "monitor/MonitorCycle.h"
#include "monitor/TickView.h"
#include "shell/TableListModel.h"

#include "TestHelpers.h"
#include "TestServer.h"

#include <QSignalSpy>
#include <QTest>

#include <iterator>
#include <optional>

namespace {

const QString& appUser()
{
    return TestServer::info().user;
}
const QString noWorkingDate = QStringLiteral("Data de atendimento não encontrada na tabela parametros");

// The ERP's rule, written out: the letter for a table with both kinds of items, "A" items only, "X" items only,
// none; 0 for no decision.
struct RuleLine
{
    char status;
    char decision[4];
};
constexpr RuleLine rule[] = {
    {'L', {'P', 'C', 'F', 'L'}}, {'C', {'P', 'C', 'F', 'L'}}, {'F', {'P', 'C', 'F', 'L'}}, {'P', {'P', 'C', 'P', 'L'}},
    {'O', {'P', 'C', 'F', 'O'}}, {'B', {'B', 'B', 'B', 'B'}}, {'R', {'R', 'R', 'R', 'R'}}, {'S', {'P', 'S', 'F', 0}},
};
// How many "A" and "X" items a table gets for each of the four columns above.
constexpr int countsA[4] = {2, 1, 0, 0};
constexpr int countsX[4] = {1, 0, 3, 0};

// The monitoring cycle connected to the test server, showing its table list in the grid's model as the main
// window does.
struct Monitor : TickView
{
    MonitorCycle cycle;
    Connection& connection = cycle.erp;
    TableListModel grid{cycle.qaux1};
    QSignalSpy resets{&grid, &QAbstractItemModel::modelReset};

    Monitor() { TestServer::configure(connection); }

    void suspendRefresh() override { grid.disableControls(); }
    void resumeRefresh() override { grid.enableControls(); }

    // Whether the tick found tables (and so sent its decisions).
    bool tick() { return cycle.tick(*this).outcome == TickResult::Outcome::Checked; }

    // The grid's rows as shown: mesa, status, qtdea, qtdex.
    QList<QStringList> shown() const
    {
        QList<QStringList> rows;
        for (int row = 0; row < grid.rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < grid.columnCount(); ++column)
                values.append(grid.data(grid.index(row, column)).toString());
            rows.append(values);
        }
        return rows;
    }
};

// Tables 1 to count with the letter 'L', each with one "A" item on 2018-06-20: every tick decides 'C' for them.
void addTablesWithAItems(int count)
{
    QStringList mesas;
    QStringList items;
    for (int mesa = 1; mesa <= count; ++mesa) {
        mesas.append(QStringLiteral("(%1, 'L')").arg(mesa));
        items.append(QStringLiteral("(%1, 'A', '2018-06-20')").arg(mesa));
    }
    TestServer::exec(QStringLiteral("insert into mesa values ") + mesas.join(u',') +
                     QStringLiteral("; insert into items_atendimento (mesa, status, data) values ") + items.join(u','));
}

} // namespace

class TestMonitorTick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void decidesEveryTableByTheRule();
    void countsOnlyTheTablesItemsOfTheDay_data();
    void countsOnlyTheTablesItemsOfTheDay();
    void usesTheFirstWorkingDate();
    void missingWorkingDateStopsTheTick_data();
    void missingWorkingDateStopsTheTick();
    void noTablesSendsNoUpdate();
    void wrongFieldTypeFailsEveryTick();
    void failingUpdateStopsTheScript();
    void linkLostDuringTheWriteBack();
    void gridShowsEachTickOnce();
    void tickCalledInsideATickDoesNothing();
    void serverLostBetweenTicks_data();
    void serverLostBetweenTicks();
};

void TestMonitorTick::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestMonitorTick::init()
{
    createErpTables(QStringLiteral("2018-06-20"));
}

void TestMonitorTick::decidesEveryTableByTheRule()
{
    // Table 10 * (line + 1) + column: every line of the rule with every combination of items.
    QStringList mesas;
    QStringList items;
    QList<QStringList> shownBefore;
    QList<QStringList> storedAfter;
    QStringList updates;
    for (int line = 0; line < int(std::size(rule)); ++line) {
        for (int column = 0; column < 4; ++column) {
            const int mesa = 10 * (line + 1) + column;
            const QString status = QString(QLatin1Char(rule[line].status));
            mesas.append(QStringLiteral("(%1, '%2')").arg(mesa).arg(status));
            for (int i = 0; i < countsA[column]; ++i)
                items.append(QStringLiteral("(%1, 'A', '2018-06-20')").arg(mesa));
            for (int i = 0; i < countsX[column]; ++i)
                items.append(QStringLiteral("(%1, 'X', '2018-06-20')").arg(mesa));
            shownBefore.append(
                {QString::number(mesa), status, QString::number(countsA[column]), QString::number(countsX[column])});
            const char decision = rule[line].decision[column];
            storedAfter.append({QString::number(mesa), decision ? QString(QLatin1Char(decision)) : status});
            if (decision)
                updates.append(update(mesa, decision));
        }
    }
    // Statuses the rule does not know are left alone, whatever the items say. The fixture's client reads NULL as
    // "NULL", the grid shows it as an empty text.
    const QStringList unknown{QStringLiteral("NULL"), QStringLiteral("l"), QStringLiteral("p"),
                              QStringLiteral("s"),    QStringLiteral("Z"), QString()};
    for (int i = 0; i < unknown.size(); ++i) {
        const int mesa = 100 + i;
        const bool isNull = unknown[i] == QLatin1String("NULL");
        mesas.append(QStringLiteral("(%1, %2)").arg(mesa).arg(isNull ? unknown[i] : u'\'' + unknown[i] + u'\''));
        items.append(QStringLiteral("(%1, 'A', '2018-06-20'), (%1, 'X', '2018-06-20')").arg(mesa));
        shownBefore.append(
            {QString::number(mesa), isNull ? QString() : unknown[i], QStringLiteral("1"), QStringLiteral("1")});
        storedAfter.append({QString::number(mesa), unknown[i]});
    }
    TestServer::exec(QStringLiteral("insert into mesa values ") + mesas.join(u',') +
                     QStringLiteral("; insert into items_atendimento (mesa, status, data) values ") + items.join(u','));

    Sent sent;
    Monitor monitor;
    QVERIFY(monitor.tick());

    QCOMPARE(mesaRows(), storedAfter);
    QCOMPARE(sent.next(),
             QStringList({isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}) + updates);
    QCOMPARE(sent.connects(), 1);
    // The grid shows the rows as the tick read them, before its own updates.
    QCOMPARE(monitor.shown(), shownBefore);
    QCOMPARE(monitor.resets.size(), 1);
    QVERIFY(!monitor.grid.controlsDisabled());
}

void TestMonitorTick::countsOnlyTheTablesItemsOfTheDay_data()
{
    QTest::addColumn<QString>("item");   // mesa, status, data
    QTest::addColumn<QString>("counts"); // qtdea and qtdex of table 1
    QTest::addColumn<QString>("table1");
    QTest::addColumn<QString>("table2");

    QTest::newRow("A on the day") << "1, 'A', '2018-06-20'"
                                  << "1 0"
                                  << "C"
                                  << "L";
    QTest::newRow("X on the day") << "1, 'X', '2018-06-20'"
                                  << "0 1"
                                  << "F"
                                  << "L";
    QTest::newRow("A the day before") << "1, 'A', '2018-06-19'"
                                      << "0 0"
                                      << "L"
                                      << "L";
    QTest::newRow("X the day after") << "1, 'X', '2018-06-21'"
                                     << "0 0"
                                     << "L"
                                     << "L";
    QTest::newRow("A a year later") << "1, 'A', '2019-06-20'"
                                    << "0 0"
                                    << "L"
                                    << "L";
    QTest::newRow("other status on the day") << "1, 'C', '2018-06-20'"
                                             << "0 0"
                                             << "L"
                                             << "L";
    QTest::newRow("NULL status") << "1, null, '2018-06-20'"
                                 << "0 0"
                                 << "L"
                                 << "L";
    QTest::newRow("NULL date") << "1, 'A', null"
                               << "0 0"
                               << "L"
                               << "L";
    QTest::newRow("another table's A") << "2, 'A', '2018-06-20'"
                                       << "0 0"
                                       << "L"
                                       << "C";
    QTest::newRow("no table's X") << "null, 'X', '2018-06-20'"
                                  << "0 0"
                                  << "L"
                                  << "L";
}

void TestMonitorTick::countsOnlyTheTablesItemsOfTheDay()
{
    QFETCH(QString, item);
    QFETCH(QString, counts);
    QFETCH(QString, table1);
    QFETCH(QString, table2);

    TestServer::exec(QStringLiteral("insert into mesa values (1, 'L'), (2, 'L');"
                                    "insert into items_atendimento (mesa, status, data) values (") +
                     item + u')');
    Monitor monitor;
    QVERIFY(monitor.tick());

    QCOMPARE(monitor.grid.rowCount(), 2);
    QCOMPARE(monitor.shown().value(0).mid(2).join(u' '), counts);
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", table1}, {"2", table2}}));
}

void TestMonitorTick::usesTheFirstWorkingDate()
{
    // The first row is neither the earliest date nor the latest: table 1 becomes 'C' on it, 'F' on the others.
    TestServer::exec(QStringLiteral(
        "delete from parametros; insert into parametros values ('2018-06-21'), ('2018-06-20'), ('2018-06-22');"
        "insert into mesa values (1, 'L'); insert into items_atendimento (mesa, status, data) values"
        " (1, 'A', '2018-06-21'), (1, 'X', '2018-06-20'), (1, 'X', '2018-06-22')"));
    QCOMPARE(TestServer::select(workingDate).value(0), QStringList{QStringLiteral("2018-06-21")});
    Sent sent;
    Monitor monitor;
    QVERIFY(monitor.tick());

    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}}));
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-21")), update(1, 'C')}));
}

void TestMonitorTick::missingWorkingDateStopsTheTick_data()
{
    QTest::addColumn<QString>("missing"); // leaves parametros without a usable date

    QTest::newRow("no row") << "delete from parametros";
    QTest::newRow("NULL") << "update parametros set databaseatendimento = null";
    QTest::newRow("zero date") << "set session sql_mode = ''; update parametros set databaseatendimento = '0000-00-00'";
}

void TestMonitorTick::missingWorkingDateStopsTheTick()
{
    QFETCH(QString, missing);

    addTablesWithAItems(2);
    TestServer::exec(missing);
    Sent sent;
    Monitor monitor;

    // Before any tick worked: the table list is not even read.
    Failure failure = failureOf([&] { monitor.tick(); });
    QVERIFY(failure.thrown);
    QCOMPARE(failure.message, noWorkingDate);
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}, {"2", "L"}}));
    QVERIFY(!monitor.grid.controlsDisabled());
    QCOMPARE(monitor.grid.rowCount(), 0);
    // The grid had nothing to show and still has nothing, so it need not reset at all.
    QVERIFY(monitor.resets.size() <= 1);
    monitor.resets.clear();

    // With a date the next tick works.
    TestServer::exec(QStringLiteral("delete from parametros; insert into parametros values ('2018-06-20')"));
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(),
             (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'), update(2, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}}));
    QCOMPARE(monitor.resets.size(), 1);
    QCOMPARE(monitor.grid.rowCount(), 2);

    // Losing the date again sends neither the table list with the old date nor the last tick's script.
    TestServer::exec(QStringLiteral("update mesa set status = 'L';") + missing);
    failure = failureOf([&] { monitor.tick(); });
    QCOMPARE(failure.message, noWorkingDate);
    QCOMPARE(sent.next(), QStringList{workingDate});
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}, {"2", "L"}}));
    QCOMPARE(monitor.resets.size(), 2);
    QVERIFY(!monitor.grid.controlsDisabled());
}

void TestMonitorTick::noTablesSendsNoUpdate()
{
    Sent sent;
    Monitor monitor;
    QVERIFY(!monitor.tick());
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}));
    QCOMPARE(monitor.grid.rowCount(), 0);

    // After a tick that had updates to send, an empty table list sends none of them again.
    addTablesWithAItems(1);
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C')}));
    TestServer::exec(QStringLiteral("delete from mesa"));
    QVERIFY(!monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}));
    QCOMPARE(monitor.grid.rowCount(), 0);
    QCOMPARE(monitor.resets.size(), 3);
    QVERIFY(!monitor.grid.controlsDisabled());
}

void TestMonitorTick::wrongFieldTypeFailsEveryTick()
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
        QVERIFY(!monitor.grid.controlsDisabled());
        QCOMPARE(monitor.grid.rowCount(), 0);
    }
    const QString tables = tableListAsSent(QStringLiteral("2018-06-20"));
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tables, workingDate, tables}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}, {"2", "L"}}));
}

void TestMonitorTick::failingUpdateStopsTheScript()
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
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")),
                                       update(1, 'C'), update(2, 'C'), update(3, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "L"}, {"4", "L"}, {"5", "L"}}));
    QVERIFY(monitor.connection.isConnected());
    QVERIFY(!monitor.grid.controlsDisabled());
    QCOMPARE(monitor.resets.size(), 1);
    QCOMPARE(monitor.grid.rowCount(), 5);
    QCOMPARE(monitor.shown().value(2), (QStringList{"3", "L", "1", "0"}));

    // The next tick decides every table again from what it reads.
    TestServer::exec(QStringLiteral("alter table mesa drop constraint mesa3_livre"));
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                                       update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "C"}, {"4", "C"}, {"5", "C"}}));
    QCOMPARE(monitor.resets.size(), 2);
}

void TestMonitorTick::linkLostDuringTheWriteBack()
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
    QVERIFY(!monitor.connection.isConnected());
    QVERIFY(!monitor.grid.controlsDisabled());
    // The rows read on the lost link went with it.
    QCOMPARE(monitor.grid.rowCount(), 0);
    // The server logs the trigger's own statement under the connection that fired it.
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                          update(2, 'C'), update(3, 'C'), QStringLiteral("kill connection_id()")}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "L"}, {"4", "L"}, {"5", "L"}}));

    // The next tick connects anew and decides every table again.
    TestServer::exec(QStringLiteral("drop trigger mesa_kill"));
    const qsizetype resets = monitor.resets.size();
    QVERIFY(monitor.tick());
    QCOMPARE(sent.connects(), 2);
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'),
                          update(2, 'C'), update(3, 'C'), update(4, 'C'), update(5, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}, {"3", "C"}, {"4", "C"}, {"5", "C"}}));
    QCOMPARE(monitor.resets.size(), resets + 1);
    QCOMPARE(monitor.grid.rowCount(), 5);
}

void TestMonitorTick::gridShowsEachTickOnce()
{
    TestServer::exec(QStringLiteral(
        "insert into mesa values (4, 'O'), (7, 'P'), (9, 'B');"
        "insert into items_atendimento (mesa, status, data) values (4, 'X', '2018-06-20'), (4, 'X', '2018-06-20'),"
        " (7, 'A', '2018-06-20'), (7, 'X', '2018-06-20'), (7, 'X', '2018-06-20'), (7, 'X', '2018-06-20')"));
    Monitor monitor;
    QCOMPARE(monitor.grid.rowCount(), 0);

    QVERIFY(monitor.tick());
    QCOMPARE(monitor.resets.size(), 1);
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"4", "O", "0", "2"}, {"7", "P", "1", "3"}, {"9", "B", "0", "0"}}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"4", "F"}, {"7", "P"}, {"9", "B"}}));

    TestServer::exec(QStringLiteral("delete from items_atendimento where mesa = 7 and status = 'A'"));
    QVERIFY(monitor.tick());
    QCOMPARE(monitor.resets.size(), 2);
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"4", "F", "0", "2"}, {"7", "P", "0", "3"}, {"9", "B", "0", "0"}}));
    QVERIFY(!monitor.grid.controlsDisabled());
}

void TestMonitorTick::tickCalledInsideATickDoesNothing()
{
    // A view that asks for another tick as soon as the tick holds its refresh.
    struct Reentering : Monitor
    {
        bool entered = false;
        std::optional<TickResult> inner;
        void suspendRefresh() override
        {
            Monitor::suspendRefresh();
            if (entered)
                return;
            entered = true;
            inner = cycle.tick(*this);
        }
    };
    addTablesWithAItems(2);
    Sent sent;
    Reentering monitor;

    QCOMPARE(monitor.cycle.tick(monitor).outcome, TickResult::Outcome::Checked);
    QVERIFY(monitor.inner.has_value());
    QCOMPARE(monitor.inner->outcome, TickResult::Outcome::Skipped);
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")),
                                       update(1, 'C'), update(2, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}}));
    QCOMPARE(monitor.resets.size(), 1);
    QVERIFY(!monitor.grid.controlsDisabled());
    QVERIFY(!monitor.cycle.isTicking());
}

void TestMonitorTick::serverLostBetweenTicks_data()
{
    QTest::addColumn<QString>("loss");

    QTest::newRow("tick while the server is down") << QStringLiteral("down");
    QTest::newRow("server restarted between ticks") << QStringLiteral("restart");
    QTest::newRow("connection killed between ticks") << QStringLiteral("kill");
}

void TestMonitorTick::serverLostBetweenTicks()
{
    QFETCH(QString, loss);

    addTablesWithAItems(1);
    Monitor monitor;
    QVERIFY(monitor.tick());
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}}));
    QCOMPARE(monitor.resets.size(), 1);

    // A tick that cannot reach the server fails and lets the grid's rows go with the link.
    const auto failingTick = [&monitor] {
        const Failure failure = failureOf([&] { monitor.tick(); });
        QVERIFY2(failure.isSqlError, qPrintable(failure.message));
        QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
        QVERIFY(!monitor.connection.isConnected());
        QVERIFY(!monitor.grid.controlsDisabled());
        QCOMPARE(monitor.grid.rowCount(), 0);
        QCOMPARE(monitor.resets.size(), 2);
    };
    if (loss == QLatin1String("kill")) {
        const QList<QStringList> links = TestServer::select(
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
    QVERIFY(monitor.tick());
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'P')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}}));
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"1", "C", "1", "1"}}));
    QCOMPARE(monitor.resets.size(), loss == QLatin1String("down") ? 3 : 2);
}

QTEST_GUILESS_MAIN(TestMonitorTick)
#include "tst_monitortick.moc"
