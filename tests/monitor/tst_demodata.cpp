// The demo's database (scripts/demo-data) must stay something the monitor works on: the schema loads, the seeded
// restaurant comes out of one tick with the letters its comment promises, the grant set the demo gives the
// monitor's login is enough, and the simulator's steps run and keep the floor sane.

#include "MonitorFixture.h"
#include "TestServer.h"

#include <QFile>
#include <QMap>
#include <QTest>

#include <memory>

using namespace MonitorFixture;

namespace {

const QString monitorUser = QStringLiteral("vortan_demo");
const QString monitorPassword = QStringLiteral("demo-monitor-password");

QString demoFile(const QString& name)
{
    QFile file(QStringLiteral(VORTAN_DEMO_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.fileName().toStdString());
    return QString::fromUtf8(file.readAll());
}

// The cycle logged in as the demo's monitor user.
struct DemoMonitor : Monitor
{
    DemoMonitor() : Monitor(demoFields()) {}

    static SettingsValues demoFields()
    {
        SettingsValues fields = TestServer::fields();
        fields.login = monitorUser;
        fields.password = monitorPassword;
        return fields;
    }

    // The shown row for a table, as the window shows it: mesa, status, qtdea, qtdex.
    QStringList row(int mesa) const
    {
        for (const QStringList& cells : shown()) {
            if (cells.value(0) == QString::number(mesa))
                return cells;
        }
        return {};
    }
};

// Where a shown row has the table's letter and its two counts.
constexpr int statusColumn = 1;
constexpr int qtdeaColumn = 2;
constexpr int qtdexColumn = 3;

// Every table's letter as stored, "NULL" for none.
QMap<int, QString> storedLetters()
{
    QMap<int, QString> letters;
    for (const QStringList& row : TestServer::exec(QStringLiteral("select codigo, status from mesa")))
        letters.insert(row.at(0).toInt(), row.at(1));
    return letters;
}

void callSimulator(int steps)
{
    QString calls;
    for (int i = 0; i < steps; ++i)
        calls += QStringLiteral("call simulate_step();\n");
    TestServer::exec(calls);
}

int countOf(const QString& sql)
{
    return TestServer::exec(sql).value(0).value(0).toInt();
}

} // namespace

class DemoDataTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void firstTickGivesTheSeededLetters();
    void gridCountsOnlyTodaysOpenItems();
    void simulatorKeepsTheFloorSane();
};

void DemoDataTest::init()
{
    TestServer::exec(QStringLiteral("DROP PROCEDURE IF EXISTS simulate_step;"
                                    "DROP TABLE IF EXISTS items_atendimento, mesa, parametros;"));
    TestServer::exec(demoFile(QStringLiteral("schema.sql")));
    TestServer::exec(demoFile(QStringLiteral("seed.sql")));
    TestServer::exec(demoFile(QStringLiteral("simulate.sql")));
    // The same grants scripts/demo gives the monitor's login: reading the three tables, writing mesa.
    const QString to = QStringLiteral(" TO '%1'@'%'").arg(monitorUser);
    TestServer::exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%';"
                                    "CREATE USER '%1'@'%' IDENTIFIED BY '%2';")
                         .arg(monitorUser, monitorPassword) +
                     QStringLiteral("GRANT SELECT ON parametros") + to + u';' +
                     QStringLiteral("GRANT SELECT, UPDATE ON mesa") + to + u';' +
                     QStringLiteral("GRANT SELECT ON items_atendimento") + to + u';');
}

void DemoDataTest::cleanupTestCase()
{
    TestServer::exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%';"
                                    "DROP PROCEDURE IF EXISTS simulate_step;"
                                    "DROP TABLE IF EXISTS items_atendimento, mesa, parametros;")
                         .arg(monitorUser));
}

void DemoDataTest::firstTickGivesTheSeededLetters()
{
    DemoMonitor monitor;
    QVERIFY(monitor.tick());
    QCOMPARE(monitor.shownRows().size(), 30);

    // The last column of the table in seed.sql's comment.
    const QMap<int, QString> expected = {
        {1, "L"},  {2, "C"},  {3, "F"},  {4, "P"},  {5, "C"},  {6, "L"},  {7, "F"},  {8, "F"},  {9, "L"},  {10, "P"},
        {11, "P"}, {12, "P"}, {13, "C"}, {14, "L"}, {15, "O"}, {16, "C"}, {17, "F"}, {18, "P"}, {19, "B"}, {20, "B"},
        {21, "R"}, {22, "R"}, {23, "P"}, {24, "S"}, {25, "F"}, {26, "S"}, {27, "L"}, {28, "Z"}, {29, "l"}, {30, "NULL"},
    };
    QCOMPARE(storedLetters(), expected);

    // The grid shows the letters as they were read, before the decisions went back.
    QCOMPARE(monitor.row(2).at(statusColumn), QStringLiteral("L"));
    QCOMPARE(monitor.row(29).at(statusColumn), QStringLiteral("l"));
    QCOMPARE(monitor.row(30).at(statusColumn), QString());
}

void DemoDataTest::gridCountsOnlyTodaysOpenItems()
{
    DemoMonitor monitor;
    QVERIFY(monitor.tick());
    // Yesterday's and tomorrow's open items, and today's closed and cancelled ones, count for nothing.
    QCOMPARE(monitor.row(1), (QStringList{"1", "L", "0", "0"}));
    QCOMPARE(monitor.row(9), (QStringList{"9", "F", "0", "0"}));
    QCOMPARE(monitor.row(15), (QStringList{"15", "O", "0", "0"}));
    QCOMPARE(monitor.row(27), (QStringList{"27", "L", "0", "0"}));
    QCOMPARE(monitor.row(6), (QStringList{"6", "C", "0", "0"}));
    QCOMPARE(monitor.row(4), (QStringList{"4", "L", "1", "2"}));
    QCOMPARE(monitor.row(5), (QStringList{"5", "C", "3", "0"}));
    QCOMPARE(monitor.row(8), (QStringList{"8", "F", "0", "3"}));
}

void DemoDataTest::simulatorKeepsTheFloorSane()
{
    const QString otherDays = QStringLiteral("select codigo, mesa, data, status from items_atendimento "
                                             "where data <> (select databaseatendimento from parametros) "
                                             "order by codigo");
    const QList<QStringList> otherDaysBefore = TestServer::exec(otherDays);
    QCOMPARE(otherDaysBefore.size(), 6);
    const QString todaysItems = QStringLiteral("select count(*) from items_atendimento "
                                               "where data = (select databaseatendimento from parametros)");
    const QString itemStates = QStringLiteral("select concat(status, codigo) from items_atendimento order by codigo");

    DemoMonitor monitor;
    QVERIFY(monitor.tick());

    constexpr int rounds = 8;
    constexpr int stepsPerRound = 25;
    int changedRounds = 0;
    for (int round = 0; round < rounds; ++round) {
        const int itemsBefore = countOf(todaysItems);
        const QList<QStringList> statesBefore = TestServer::exec(itemStates);
        const QMap<int, QString> lettersBefore = storedLetters();

        callSimulator(stepsPerRound);

        const int added = countOf(todaysItems) - itemsBefore;
        QVERIFY2(added >= 0 && added <= 3 * stepsPerRound, qPrintable(QString::number(added)));
        if (added > 0 || TestServer::exec(itemStates) != statesBefore || storedLetters() != lettersBefore)
            ++changedRounds;

        QCOMPARE(countOf(QStringLiteral("select count(*) from items_atendimento "
                                        "where binary status not in ('A', 'X', 'C', 'E')")),
                 0);
        QCOMPARE(countOf(QStringLiteral("select count(*) from items_atendimento i "
                                        "where not exists (select 1 from mesa m where m.codigo = i.mesa)")),
                 0);
        QCOMPARE(TestServer::exec(otherDays), otherDaysBefore);

        // The tick reads the simulated day and counts what the administrator counts.
        QVERIFY(monitor.tick());
        QCOMPARE(monitor.shownRows().size(), 30);
        const QList<QStringList> counts = TestServer::exec(
            QStringLiteral("select m.codigo, "
                           "(select count(*) from items_atendimento i where i.mesa = m.codigo and i.status = 'A' "
                           " and i.data = (select databaseatendimento from parametros)), "
                           "(select count(*) from items_atendimento i where i.mesa = m.codigo and i.status = 'X' "
                           " and i.data = (select databaseatendimento from parametros)) "
                           "from mesa m order by m.codigo"));
        QCOMPARE(counts.size(), 30);
        for (const QStringList& row : counts) {
            const QStringList shown = monitor.row(row.at(0).toInt());
            QCOMPARE(shown.value(qtdeaColumn), row.at(1));
            QCOMPARE(shown.value(qtdexColumn), row.at(2));
        }

        // Only known letters, the old rows' unknown ones untouched, and a floor not filled with set-aside tables.
        const QMap<int, QString> letters = storedLetters();
        QCOMPARE(letters.size(), 30);
        QCOMPARE(letters.value(28), QStringLiteral("Z"));
        QCOMPARE(letters.value(29), QStringLiteral("l"));
        QCOMPARE(letters.value(30), QStringLiteral("NULL"));
        for (auto it = letters.cbegin(); it != letters.cend(); ++it) {
            if (it.key() < 28)
                QVERIFY2(QStringLiteral("LCFPOBRS").contains(it.value()) && it.value().size() == 1,
                         qPrintable(QStringLiteral("mesa %1: %2").arg(it.key()).arg(it.value())));
        }
        QVERIFY(letters.values().count(QStringLiteral("B")) <= 3);
        QVERIFY(letters.values().count(QStringLiteral("R")) <= 4);
        QVERIFY(letters.values().count(QStringLiteral("S")) <= 3);
    }
    // Each round of 25 steps nearly always changes something; a simulator that never does is broken.
    QVERIFY2(changedRounds >= rounds / 2, qPrintable(QString::number(changedRounds)));
}

QTEST_MAIN(DemoDataTest)
#include "tst_demodata.moc"
