#include "DelayProxy.h"
#include "MonitorFixture.h"
#include "TestHelpers.h"

#include <QTest>

using namespace MonitorFixture;

namespace {

// The most a batch of write-backs may hold, in bytes: far below the 1 MiB max_allowed_packet of a MySQL 5.0 server.
constexpr qsizetype batchLimit = 64 * 1024;

// The write-backs of tables 1 to `tables` deciding 'C', in the order the script holds them.
QStringList writeBacksOfC(int tables)
{
    QStringList statements;
    for (int mesa = 1; mesa <= tables; ++mesa)
        statements.append(update(mesa, 'C'));
    return statements;
}

// How many batches a script of these statements takes: its size, each statement with the ";" and line break that
// end it in a batch, over the batch limit, rounded up.
int batchesFor(const QStringList& statements)
{
    qsizetype size = 0;
    for (const QString& statement : statements)
        size += statement.toUtf8().size() + 2;
    return static_cast<int>((size + batchLimit - 1) / batchLimit);
}

// The statements that the general log's entries hold, a batch's one after the other.
QStringList statementsIn(const QStringList& entries)
{
    QStringList statements;
    for (const QString& entry : entries)
        statements.append(statementsIn(entry));
    return statements;
}

// The cycle on the test server through a proxy that counts what crosses the link, the link already up: made
// while mesa is still empty, it has run one check, which connected.
struct ProxiedMonitor : Monitor
{
    DelayProxy proxy{TestServer::info().port, std::chrono::milliseconds(0)};
    GeneralLog log;
    qsizetype connectAndFirstCheck = 0; // the queries before the test's

    ProxiedMonitor()
    {
        SettingsValues throughProxy = TestServer::fields();
        throughProxy.port = QString::number(proxy.port());
        cycle.apply(linkSettingsOf(throughProxy, QStringLiteral("ERP.INI")));
        if (tick())
            qFatal("the proxied monitor must be made before the test's tables");
        connectAndFirstCheck = log.queriesOf(appUser()).size();
    }

    // The program's queries in the general log after its first check.
    QStringList queries() const { return log.queriesOf(appUser()).mid(connectAndFirstCheck); }
};

} // namespace

// A check sends its write-backs in a few multi-statement batches instead of one query each, so that a distant
// server costs a handful of round trips per check, whatever the number of tables.
class TestRoundTrips : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void checkCostsAHandfulOfRoundTrips_data();
    void checkCostsAHandfulOfRoundTrips();
    void failureInABatchStopsTheCheckThere_data();
    void failureInABatchStopsTheCheckThere();
};

void TestRoundTrips::initTestCase()
{
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestRoundTrips::init()
{
    createErpTables(QStringLiteral("2018-06-20"));
}

void TestRoundTrips::checkCostsAHandfulOfRoundTrips_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<QString>("stored");  // the letter the tables carry before the check
    QTest::addColumn<bool>("everyOther"); // only the even tables carry it, the odd ones 'C' already
    QTest::addColumn<int>("statements");
    QTest::addColumn<int>("changed");

    QTest::newRow("1 table") << 1 << "L" << false << 1 << 1;
    QTest::newRow("100 tables") << 100 << "L" << false << 100 << 100;
    QTest::newRow("1,000 tables, every other one already decided") << 1000 << "L" << true << 1000 << 500;
    QTest::newRow("3,000 tables") << 3000 << "L" << false << 3000 << 3000;
    QTest::newRow("3,000 tables, every other one already decided") << 3000 << "L" << true << 3000 << 1500;
    QTest::newRow("tables the rule leaves alone") << 100 << "Z" << false << 0 << 0;
}

void TestRoundTrips::checkCostsAHandfulOfRoundTrips()
{
    QFETCH(int, tables);
    QFETCH(QString, stored);
    QFETCH(bool, everyOther);
    QFETCH(int, statements);
    QFETCH(int, changed);

    ProxiedMonitor monitor;
    addTablesWithAItems(tables);
    TestServer::exec(QStringLiteral("update mesa set status = '%1' where %2")
                         .arg(stored, everyOther ? QStringLiteral("codigo % 2 = 0") : QStringLiteral("true")));
    if (everyOther)
        TestServer::exec(QStringLiteral("update mesa set status = 'C' where codigo % 2 = 1"));
    const int roundTripsBefore = monitor.proxy.roundTrips();

    const TickResult result = monitor.cycle.tick(monitor);
    QCOMPARE(result.outcome, TickResult::Outcome::Checked);
    QCOMPARE(result.statements, statements);
    QCOMPARE(result.changed, changed);

    const QStringList expected = statements == 0 ? QStringList() : writeBacksOfC(tables);
    const int batches = batchesFor(expected);
    // The working date, the table list and the batches, each one query and one round trip.
    QCOMPARE(monitor.proxy.roundTrips() - roundTripsBefore, 2 + batches);
    const QStringList queries = monitor.queries();
    QCOMPARE(queries.size(), 2 + batches);
    QCOMPARE(queries.mid(0, 2), (QStringList{workingDate, tableListAsSent(QStringLiteral("2018-06-20"))}));
    for (const QString& batch : queries.mid(2))
        QVERIFY2(batch.toUtf8().size() <= batchLimit, qPrintable(QString::number(batch.toUtf8().size())));
    QCOMPARE(statementsIn(queries.mid(2)), expected);
    QCOMPARE(mesaRows().count(QStringList{QString::number(tables), stored == "Z" ? "Z" : "C"}), 1);
}

void TestRoundTrips::failureInABatchStopsTheCheckThere_data()
{
    QTest::addColumn<int>("failing"); // the table whose write-back fails
    QTest::addColumn<bool>("linkLost");

    QTest::newRow("refused in the first batch") << 3 << false;
    QTest::newRow("refused in the third batch") << 2500 << false;
    QTest::newRow("link lost in the first batch") << 3 << true;
    QTest::newRow("link lost in the third batch") << 2500 << true;
}

void TestRoundTrips::failureInABatchStopsTheCheckThere()
{
    QFETCH(int, failing);
    QFETCH(bool, linkLost);

    constexpr int tables = 3000;
    ProxiedMonitor monitor;
    addTablesWithAItems(tables);
    if (linkLost) {
        TestServer::exec(QStringLiteral("delimiter //\n"
                                        "create trigger mesa_kill before update on mesa for each row\n"
                                        "if new.codigo = %1 then kill connection_id(); end if //\n"
                                        "delimiter ;\n")
                             .arg(failing));
    } else {
        TestServer::exec(QStringLiteral("alter table mesa add constraint mesa_livre check (codigo <> %1 or status = "
                                        "'L')")
                             .arg(failing));
    }
    const int roundTripsBefore = monitor.proxy.roundTrips();

    const Failure failure = failureOf([&] { monitor.tick(); });
    QVERIFY(failure.isSqlError);
    if (linkLost) {
        QCOMPARE(failure.code, 1927u); // ER_CONNECTION_KILLED
        QCOMPARE(openLinks(), 0);
    } else {
        QCOMPARE(failure.code, 4025u); // ER_CONSTRAINT_FAILED
        QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: CONSTRAINT `mesa_livre` failed")),
                 qPrintable(failure.message));
        QCOMPARE(openLinks(), 1);
    }

    // The statements before the failing one stay applied, the failing one and those after it are not.
    const QList<QStringList> rows = mesaRows();
    QCOMPARE(rows.size(), tables);
    QCOMPARE(rows.count(QStringList{QString::number(failing - 1), "C"}), failing > 1 ? 1 : 0);
    QCOMPARE(rows.count(QStringList{QString::number(failing), "L"}), 1);
    QCOMPARE(rows.count(QStringList{QString::number(tables), "L"}), 1);
    int decided = 0;
    for (const QStringList& row : rows)
        decided += row.value(1) == QLatin1String("C");
    QCOMPARE(decided, failing - 1);

    // Nothing is sent after the batch that holds the failing statement.
    const QStringList all = writeBacksOfC(tables);
    const int batches = batchesFor(all.mid(0, failing));
    QCOMPARE(monitor.proxy.roundTrips() - roundTripsBefore, 2 + batches);
    QStringList queries = monitor.queries();
    if (linkLost)
        queries.removeAll(QStringLiteral("kill connection_id()")); // the trigger's, logged under the program's link
    QCOMPARE(queries.size(), 2 + batches);
    const QStringList sent = statementsIn(queries.mid(2));
    QVERIFY(sent.size() >= failing);
    QCOMPARE(sent, all.mid(0, sent.size()));
}

QTEST_GUILESS_MAIN(TestRoundTrips)
#include "tst_roundtrips.moc"
