#include "MonitorFixture.h"
#include "TestHelpers.h"

#include <QTest>

#include <iterator>
#include <optional>

using namespace MonitorFixture;

namespace {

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
    void workingDateOfAnotherKind_data();
    void workingDateOfAnotherKind();
    void missingWorkingDateStopsTheTick_data();
    void missingWorkingDateStopsTheTick();
    void noTablesSendsNoUpdate();
    void gridShowsEachTickOnce();
    void tickCalledInsideATickDoesNothing();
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
    QCOMPARE(monitor.shows.size(), 1);
}

void TestMonitorTick::countsOnlyTheTablesItemsOfTheDay_data()
{
    // clang-format off
    QTest::addColumn<QString>("item");   // mesa, status, data
    QTest::addColumn<QString>("counts"); // qtdea and qtdex of table 1
    QTest::addColumn<QString>("table1");
    QTest::addColumn<QString>("table2");

    QTest::newRow("A on the day") << "1, 'A', '2018-06-20'" << "1 0" << "C" << "L";
    QTest::newRow("X on the day") << "1, 'X', '2018-06-20'" << "0 1" << "F" << "L";
    QTest::newRow("A the day before") << "1, 'A', '2018-06-19'" << "0 0" << "L" << "L";
    QTest::newRow("X the day after") << "1, 'X', '2018-06-21'" << "0 0" << "L" << "L";
    QTest::newRow("A a year later") << "1, 'A', '2019-06-20'" << "0 0" << "L" << "L";
    QTest::newRow("other status on the day") << "1, 'C', '2018-06-20'" << "0 0" << "L" << "L";
    QTest::newRow("NULL status") << "1, null, '2018-06-20'" << "0 0" << "L" << "L";
    QTest::newRow("NULL date") << "1, 'A', null" << "0 0" << "L" << "L";
    QTest::newRow("another table's A") << "2, 'A', '2018-06-20'" << "0 0" << "L" << "C";
    QTest::newRow("no table's X") << "null, 'X', '2018-06-20'" << "0 0" << "L" << "L";
    // clang-format on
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

    QCOMPARE(monitor.shownRows().size(), 2);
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
    QCOMPARE(TestServer::exec(workingDate).value(0), QStringList{QStringLiteral("2018-06-21")});
    Sent sent;
    Monitor monitor;
    QVERIFY(monitor.tick());

    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}}));
    QCOMPARE(sent.next(),
             (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-21")), update(1, 'C')}));
}

void TestMonitorTick::workingDateOfAnotherKind_data()
{
    // clang-format off
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("day"); // empty: no working date

    // An ERP that keeps the working date with a time of day: the day counts, from midnight.
    QTest::newRow("date and time") << "datetime" << "2018-06-21 23:59:59" << "2018-06-21";
    QTest::newRow("timestamp") << "timestamp" << "2018-06-21 00:00:01" << "2018-06-21";
    // A time of day alone names no day.
    QTest::newRow("time of day") << "time" << "10:11:12" << "";
    // clang-format on
}

void TestMonitorTick::workingDateOfAnotherKind()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QString, day);

    TestServer::exec(QStringLiteral("alter table parametros modify databaseatendimento %1 null;"
                                    "update parametros set databaseatendimento = '%2';"
                                    "insert into mesa values (1, 'L'); insert into items_atendimento (mesa, status, "
                                    "data) values (1, 'X', '2018-06-21')")
                         .arg(type, value));
    Sent sent;
    Monitor monitor;
    const Failure failure = failureOf([&] { monitor.tick(); });

    if (day.isEmpty()) {
        QCOMPARE(failure.message, QStringLiteral("Data de atendimento não encontrada na tabela parametros"));
        QCOMPARE(sent.next(), (QStringList{isolation, workingDate}));
        QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}}));
        return;
    }
    QVERIFY2(!failure.thrown, qPrintable(failure.message));
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(day), update(1, 'F')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "F"}}));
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
    QCOMPARE(monitor.shownRows().size(), 0);
    // The grid had nothing to show and still has nothing, so it need not reset at all.
    QVERIFY(monitor.shows.size() <= 1);
    monitor.shows.clear();

    // With a date the next tick works.
    TestServer::exec(QStringLiteral("delete from parametros; insert into parametros values ('2018-06-20')"));
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(),
             (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'), update(2, 'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}, {"2", "C"}}));
    QCOMPARE(monitor.shows.size(), 1);
    QCOMPARE(monitor.shownRows().size(), 2);

    // Losing the date again sends neither the table list with the old date nor the last tick's script.
    TestServer::exec(QStringLiteral("update mesa set status = 'L';") + missing);
    failure = failureOf([&] { monitor.tick(); });
    QCOMPARE(failure.message, noWorkingDate);
    QCOMPARE(sent.next(), QStringList{workingDate});
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "L"}, {"2", "L"}}));
    QCOMPARE(monitor.shows.size(), 2);
}

void TestMonitorTick::noTablesSendsNoUpdate()
{
    Sent sent;
    Monitor monitor;
    QVERIFY(!monitor.tick());
    QCOMPARE(sent.next(), (QStringList{isolation, workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}));
    QCOMPARE(monitor.shownRows().size(), 0);

    // After a tick that had updates to send, an empty table list sends none of them again.
    addTablesWithAItems(1);
    QVERIFY(monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C')}));
    TestServer::exec(QStringLiteral("delete from mesa"));
    QVERIFY(!monitor.tick());
    QCOMPARE(sent.next(), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}));
    QCOMPARE(monitor.shownRows().size(), 0);
    // The table, then none: an empty grid that stays empty, as after the first tick, shows nothing new.
    QCOMPARE(monitor.shows.size(), 2);
}

void TestMonitorTick::gridShowsEachTickOnce()
{
    TestServer::exec(QStringLiteral(
        "insert into mesa values (4, 'O'), (7, 'P'), (9, 'B');"
        "insert into items_atendimento (mesa, status, data) values (4, 'X', '2018-06-20'), (4, 'X', '2018-06-20'),"
        " (7, 'A', '2018-06-20'), (7, 'X', '2018-06-20'), (7, 'X', '2018-06-20'), (7, 'X', '2018-06-20')"));
    Monitor monitor;
    QCOMPARE(monitor.shownRows().size(), 0);

    QVERIFY(monitor.tick());
    QCOMPARE(monitor.shows.size(), 1);
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"4", "O", "0", "2"}, {"7", "P", "1", "3"}, {"9", "B", "0", "0"}}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"4", "F"}, {"7", "P"}, {"9", "B"}}));

    TestServer::exec(QStringLiteral("delete from items_atendimento where mesa = 7 and status = 'A'"));
    QVERIFY(monitor.tick());
    QCOMPARE(monitor.shows.size(), 2);
    QCOMPARE(monitor.shown(), (QList<QStringList>{{"4", "F", "0", "2"}, {"7", "P", "0", "3"}, {"9", "B", "0", "0"}}));
}

void TestMonitorTick::tickCalledInsideATickDoesNothing()
{
    // A view that asks for another tick as soon as it is given the tables to show.
    struct Reentering : Monitor
    {
        bool entered = false;
        std::optional<TickResult> inner;
        void showTables(const QList<TableRow>& rows) override
        {
            Monitor::showTables(rows);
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
    QCOMPARE(monitor.shows.size(), 1);
    // Once it has ended, the next tick runs.
    QCOMPARE(monitor.cycle.tick(monitor).outcome, TickResult::Outcome::Checked);
    QCOMPARE(sent.next(),
             (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20")), update(1, 'C'), update(2, 'C')}));
}

QTEST_GUILESS_MAIN(TestMonitorTick)
#include "tst_monitortick.moc"
