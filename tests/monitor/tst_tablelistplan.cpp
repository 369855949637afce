/*
 * Feeds readTableListPlan hand-built EXPLAIN and SHOW INDEX answers for the table list and checks
 * what it reads from them. That reading covers the verdict, the number of tables, the item rows
 * each table costs, the index named for the counts and the advice text. Helpers in the anonymous
 * namespace lay each answer out in MariaDB's or MySQL's columns, so every plan case runs under
 * both layouts. readsThePlan checks the numbers, and adviceNamesTheCostAndTheStatement checks that
 * given phrases appear in the advice or are kept out of it. unreadableAnswersSayNothing checks
 * that malformed answers give the Unreadable verdict and no advice. The cases expect Indexed only
 * when each count's index begins with mesa and data, in either order.
 */
#include "monitor/TableListPlan.h"

#include <QTest>

#include <utility>

// Both types must be registered as metatypes to serve as QTest data columns.
Q_DECLARE_METATYPE(ServerAnswer)
Q_DECLARE_METATYPE(TableListPlan::Verdict)

namespace {

using Verdict = TableListPlan::Verdict;

// A default-constructed QString, whose isNull() is true, stands for an SQL NULL cell. A literal ""
// stands for an empty one, as in the Null and Comment columns of SHOW INDEX.
const QString null;

// The plans below are what the servers answered for the table list as it is sent, with 100 tables and three years
// of items (438,000): MariaDB 10.11's as the test server gave them, MySQL 8's in the same plans written from its
// manual ("EXPLAIN Output Format"), which adds the columns partitions and filtered.
struct CountAccess
{
    // The EXPLAIN access type: "ALL" in these cases reads the whole items table, while "ref" looks
    // rows up through the index in key.
    QString type;
    // The same name fills both possible_keys and key in the count's row.
    QString key;
    QString keyLength;
    // The columns or constants compared against the index, such as "const,const" for data and
    // status after mesa's own column.
    QString ref;
    // The server's estimate of rows read each time the count runs. The tests add up the two
    // counts' values to get a table's cost.
    QString rows;
    QString extra;
};

// Selects the column layout: MariaDB's ten EXPLAIN columns, or MySQL's twelve.
enum class Format
{
    MariaDb,
    MySql,
};

// One row of EXPLAIN, given in MariaDB's columns; MySQL's two more are put in their places.
QStringList explainRow(Format format, const QStringList& mariaDb, const QString& filtered)
{
    // The caller's list is copied, so its MariaDB form stays untouched for the next use.
    QStringList row = mariaDb;
    if (format == Format::MySql) {
        // partitions follows table, which sits at index 2.
        row.insert(3, null);      // partitions
        // After partitions is inserted, rows moves from index 8 to 9, so index 10 places filtered
        // between rows and Extra.
        row.insert(10, filtered); // after rows
    }
    return row;
}

// mesaType, mesaRows and mesaExtra: how mesa is read; xCount and aCount: how the two counts are read, the "X" count
// listed first as both servers list it.
ServerAnswer explain(Format format, const QString& mesaType, const QString& mesaRows, const QString& mesaExtra,
                     const CountAccess& xCount, const CountAccess& aCount,
                     const QString& countSelect = QStringLiteral("DEPENDENT SUBQUERY"),
                     const QString& countFiltered = QStringLiteral("100.00"))
{
    // The header is built with the same inserts as explainRow, which keeps every cell under its
    // own column name.
    ServerAnswer answer;
    answer.columns =
        QStringList{"id", "select_type", "table", "type", "possible_keys", "key", "key_len", "ref", "rows", "Extra"};
    if (format == Format::MySql) {
        answer.columns.insert(3, QStringLiteral("partitions"));
        answer.columns.insert(10, QStringLiteral("filtered"));
    }
    // Only an "index" read of mesa goes through its primary key, with key_len 4. A "system" read
    // of an empty mesa names no key.
    const bool mesaIndexed = mesaType == u"index";
    answer.rows.append(explainRow(format,
                                  {"1", "PRIMARY", "mesa", mesaType, null, mesaIndexed ? "PRIMARY" : null,
                                   mesaIndexed ? "4" : null, null, mesaRows, mesaExtra},
                                  QStringLiteral("100.00")));
    // The X count is listed first with id 3 and the A count second with id 2, matching the order
    // both servers print. Callers pass xCount before aCount for that reason.
    for (const auto& [id, count] : {std::pair{"3", xCount}, std::pair{"2", aCount}}) {
        answer.rows.append(explainRow(format,
                                      {id, countSelect, "i", count.type, count.key, count.key, count.keyLength,
                                       count.ref, count.rows, count.extra},
                                      countFiltered));
    }
    return answer;
}

// The two counts read alike.
ServerAnswer explain(Format format, const QString& mesaType, const QString& mesaRows, const QString& mesaExtra,
                     const CountAccess& count, const QString& countSelect = QStringLiteral("DEPENDENT SUBQUERY"),
                     const QString& countFiltered = QStringLiteral("100.00"))
{
    // Passes the one access twice, so both counts report the same key and row estimate.
    return explain(format, mesaType, mesaRows, mesaExtra, count, count, countSelect, countFiltered);
}

// SHOW INDEX FROM items_atendimento: each index as its name and its columns in order.
ServerAnswer indexes(Format format, const QList<QPair<QString, QStringList>>& keys)
{
    // The thirteen columns shared by both servers come first. MySQL then adds Visible and
    // Expression, and MariaDB adds Ignored.
    ServerAnswer answer;
    answer.columns =
        QStringList{"Table",    "Non_unique", "Key_name", "Seq_in_index", "Column_name", "Collation",    "Cardinality",
                    "Sub_part", "Packed",     "Null",     "Index_type",   "Comment",     "Index_comment"};
    answer.columns.append(format == Format::MySql ? QStringList{"Visible", "Expression"} : QStringList{"Ignored"});
    for (const auto& [name, columns] : keys) {
        // Each index gives one row per column, with Seq_in_index counting from 1. A three-column
        // index such as (mesa, data, status) gives rows 1, 2 and 3.
        for (qsizetype place = 0; place < columns.size(); ++place) {
            QStringList row{"items_atendimento",
                            name == u"PRIMARY" ? "0" : "1",
                            name,
                            QString::number(place + 1),
                            columns[place],
                            "A",
                            "437656",
                            null,
                            null,
                            name == u"PRIMARY" ? "" : "YES",
                            "BTREE",
                            "",
                            ""};
            row.append(format == Format::MySql ? QStringList{"YES", null} : QStringList{"NO"});
            answer.rows.append(row);
        }
    }
    return answer;
}

// Every case has the primary key, so only the indexes added beside it change the outcome.
const QPair<QString, QStringList> primaryKey{"PRIMARY", {"codigo"}};

// A full scan of the 437,656 item rows with no key, which is what each count costs when no usable
// index exists.
const CountAccess wholeTable{"ALL", null, null, null, "437656", "Using where"};

} // namespace

class TestTableListPlan : public QObject
{
    Q_OBJECT

private slots:
    void readsThePlan_data();
    void readsThePlan();
    void adviceNamesTheCostAndTheStatement_data();
    void adviceNamesTheCostAndTheStatement();
    void unreadableAnswersSayNothing_data();
    void unreadableAnswersSayNothing();
};

// In each row, tables is mesa's row estimate and rowsPerTable is the sum of the two counts' rows.
// countIndex is the key the costlier count names, or empty when that count reads the whole table.
void TestTableListPlan::readsThePlan_data()
{
    QTest::addColumn<ServerAnswer>("explain");
    QTest::addColumn<ServerAnswer>("indexes");
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<qint64>("tables");
    QTest::addColumn<qint64>("rowsPerTable");
    QTest::addColumn<QString>("countIndex");

    // Each case is added once per format, with a prefix on the row name that tells them apart.
    for (const Format format : {Format::MariaDb, Format::MySql}) {
        const QByteArray server = format == Format::MariaDb ? "MariaDB: " : "MySQL: ";
        // The ref cell names mesa.codigo qualified by the schema each server used, so the
        // qualifier is not part of what is checked.
        const QString ref = format == Format::MariaDb ? "vortan_test.mesa.codigo" : "erp.mesa.codigo";
        // MySQL reports "Using index" for mesa's primary-key read, whereas MariaDB leaves Extra
        // empty.
        const QString mesaExtra = format == Format::MariaDb ? "" : "Using index";

        // Every item of three years, twice for each table.
        QTest::newRow(server + "primary key only")
            << explain(format, "index", "100", mesaExtra, wholeTable) << indexes(format, {primaryKey})
            << Verdict::NotIndexed << qint64(100) << qint64(2 * 437656) << QString();
        // Every item the table ever had, twice.
        QTest::newRow(server + "(mesa), as a foreign key gives it")
            << explain(format, "index", "100", mesaExtra, {"ref", "im", "5", ref, "2303", "Using where"})
            << indexes(format, {primaryKey, {"im", {"mesa"}}}) << Verdict::NotIndexed << qint64(100) << qint64(2 * 2303)
            << QStringLiteral("im");
        // The status narrows a table's items, but not to the day.
        QTest::newRow(server + "(mesa, status)")
            << explain(format, "index", "100", mesaExtra,
                       {"ref", "ims", "7", ref + ",const", "1736", "Using index condition; Using where"})
            << indexes(format, {primaryKey, {"ims", {"mesa", "status"}}}) << Verdict::NotIndexed << qint64(100)
            << qint64(2 * 1736) << QStringLiteral("ims");
        // Every item of the day, for each table.
        QTest::newRow(server + "(data)") << explain(format, "index", "100", mesaExtra,
                                                    {"ref", "id", "4", "const", "400", "Using where"})
                                         << indexes(format, {primaryKey, {"id", {"data"}}}) << Verdict::NotIndexed
                                         << qint64(100) << qint64(2 * 400) << QStringLiteral("id");
        // Mesa, data and status as the leading columns leave one row per count, so a table costs 2
        // rows and the verdict is Indexed.
        QTest::newRow(server + "(mesa, data, status)")
            << explain(format, "index", "100", mesaExtra,
                       {"ref", "imds", "11", ref + ",const,const", "1", "Using where; Using index"})
            << indexes(format, {primaryKey, {"imds", {"mesa", "data", "status"}}}) << Verdict::Indexed << qint64(100)
            << qint64(2) << QStringLiteral("imds");
        // The order of mesa and data does not matter: (data, mesa) is also Indexed, at 2 rows per
        // count, giving 4.
        QTest::newRow(server + "(data, mesa)")
            << explain(format, "index", "100", mesaExtra, {"ref", "idm", "9", "const," + ref, "2", "Using where"})
            << indexes(format, {primaryKey, {"idm", {"data", "mesa"}}}) << Verdict::Indexed << qint64(100) << qint64(4)
            << QStringLiteral("idm");
        // EXPLAIN names the index it uses; the others on the table do not count.
        QTest::newRow(server + "(mesa) beside (mesa, data, status), the latter used")
            << explain(format, "index", "100", mesaExtra,
                       {"ref", "imds", "11", ref + ",const,const", "1", "Using where; Using index"})
            << indexes(format, {primaryKey, {"im", {"mesa"}}, {"imds", {"mesa", "data", "status"}}}) << Verdict::Indexed
            << qint64(100) << qint64(2) << QStringLiteral("imds");
        // With a better index present but unused, the verdict follows the plan and stays
        // NotIndexed, naming im.
        QTest::newRow(server + "(mesa, data, status) beside (mesa), the latter used")
            << explain(format, "index", "100", mesaExtra, {"ref", "im", "5", ref, "2303", "Using where"})
            << indexes(format, {primaryKey, {"imds", {"mesa", "data", "status"}}, {"im", {"mesa"}}})
            << Verdict::NotIndexed << qint64(100) << qint64(2 * 2303) << QStringLiteral("im");
        // An index whose columns were written in capitals, and whose name EXPLAIN spells otherwise.
        QTest::newRow(server + "(Mesa, Data) named in another case")
            << explain(format, "index", "100", mesaExtra, {"ref", "IX_Items", "9", ref + ",const", "2", "Using where"})
            << indexes(format, {primaryKey, {"ix_items", {"Mesa", "Data"}}}) << Verdict::Indexed << qint64(100)
            << qint64(4) << QStringLiteral("IX_Items");
        // An empty MyISAM mesa is read as a constant: the counts no longer depend on it, and no table is counted.
        QTest::newRow(server + "no tables in mesa, primary key only")
            << explain(format, "system", "0", "Const row not found", wholeTable, "SUBQUERY")
            << indexes(format, {primaryKey}) << Verdict::NotIndexed << qint64(0) << qint64(2 * 437656) << QString();
        // An empty mesa makes tables 0, so rowsPerCheck is 0. The per-table cost of 2 and the
        // Indexed verdict are still read from the counts.
        QTest::newRow(server + "no tables in mesa, (mesa, data, status)")
            << explain(format, "system", "0", "Const row not found",
                       {"ref", "imds", "11", "const,const,const", "1", "Using where; Using index"}, "SUBQUERY")
            << indexes(format, {primaryKey, {"imds", {"mesa", "data", "status"}}}) << Verdict::Indexed << qint64(0)
            << qint64(2) << QStringLiteral("imds");

        // The optimizer may plan the two counts apart: with several indexes, the statistics of a rare status and of
        // a common one can lead it to two plans. The list is cheap only when both counts are, and the index named
        // (or its lack) is that of the count that reads the most rows, never one that starts with mesa and data
        // when the other count's does not.
        const CountAccess byImds{"ref", "imds", "11", ref + ",const,const", "1", "Using where; Using index"};
        // In the cases below, rowsPerTable adds up the two counts, so in one case 5120 + 1 = 5121.
        // The named index is the costlier count's, except in one case. There the X count's imds
        // reads 20 rows against 8 for status, yet "is" is named because imds begins with mesa and
        // data and status does not. Only the last case, where both indexes begin with mesa and
        // data, is Indexed. It names idm, whose 2 rows beat imds's 1.
        const QPair<QString, QStringList> imds{"imds", {"mesa", "data", "status"}};
        // clang-format off
        QTest::newRow(server + "the X count whole, the A count (mesa, data, status)") << explain(format, "index", "100", mesaExtra, wholeTable, byImds) << indexes(format, {primaryKey, imds}) << Verdict::NotIndexed << qint64(100) << qint64(437656 + 1) << QString();
        // Swapping which count reads the whole table changes nothing: the sum is the same, and no
        // index is named.
        QTest::newRow(server + "the X count (mesa, data, status), the A count whole") << explain(format, "index", "100", mesaExtra, byImds, wholeTable) << indexes(format, {primaryKey, imds}) << Verdict::NotIndexed << qint64(100) << qint64(1 + 437656) << QString();
        QTest::newRow(server + "the X count (status), the A count (mesa, data, status)") << explain(format, "index", "100", mesaExtra, {"ref", "is", "4", "const", "5120", "Using index condition; Using where"}, byImds) << indexes(format, {primaryKey, {"is", {"status"}}, imds}) << Verdict::NotIndexed << qint64(100) << qint64(5120 + 1) << QStringLiteral("is");
        QTest::newRow(server + "the X count (mesa, data, status), the A count (mesa)") << explain(format, "index", "100", mesaExtra, byImds, {"ref", "im", "5", ref, "2303", "Using where"}) << indexes(format, {primaryKey, {"im", {"mesa"}}, imds}) << Verdict::NotIndexed << qint64(100) << qint64(1 + 2303) << QStringLiteral("im");
        QTest::newRow(server + "the X count (mesa, data, status) reading more than the A count (status)") << explain(format, "index", "100", mesaExtra, {"ref", "imds", "11", ref + ",const,const", "20", "Using where; Using index"}, {"ref", "is", "4", "const", "8", "Using index condition; Using where"}) << indexes(format, {primaryKey, {"is", {"status"}}, imds}) << Verdict::NotIndexed << qint64(100) << qint64(20 + 8) << QStringLiteral("is");
        // Here the costlier count is the A count, so "im" at 2303 rows is named over "id" at 400.
        QTest::newRow(server + "the X count (data), the A count (mesa)") << explain(format, "index", "100", mesaExtra, {"ref", "id", "4", "const", "400", "Using where"}, {"ref", "im", "5", ref, "2303", "Using where"}) << indexes(format, {primaryKey, {"id", {"data"}}, {"im", {"mesa"}}}) << Verdict::NotIndexed << qint64(100) << qint64(400 + 2303) << QStringLiteral("im");
        // The mirror of the previous case, which shows that the count's position in the plan does
        // not decide which index is named.
        QTest::newRow(server + "the X count (mesa), the A count (data)") << explain(format, "index", "100", mesaExtra, {"ref", "im", "5", ref, "2303", "Using where"}, {"ref", "id", "4", "const", "400", "Using where"}) << indexes(format, {primaryKey, {"id", {"data"}}, {"im", {"mesa"}}}) << Verdict::NotIndexed << qint64(100) << qint64(2303 + 400) << QStringLiteral("im");
        QTest::newRow(server + "the X count (mesa, data, status), the A count (data, mesa)") << explain(format, "index", "100", mesaExtra, byImds, {"ref", "idm", "9", "const," + ref, "2", "Using where"}) << indexes(format, {primaryKey, imds, {"idm", {"data", "mesa"}}}) << Verdict::Indexed << qint64(100) << qint64(1 + 2) << QStringLiteral("idm");
        // clang-format on
    }
    // MySQL estimates how many rows a condition keeps (filtered); the rows read are still all that are examined.
    QTest::newRow("MySQL: primary key only, 1% filtered")
        << explain(Format::MySql, "index", "100", "Using index", wholeTable, "DEPENDENT SUBQUERY", "1.00")
        << indexes(Format::MySql, {primaryKey}) << Verdict::NotIndexed << qint64(100) << qint64(2 * 437656)
        << QString();
}

void TestTableListPlan::readsThePlan()
{
    QFETCH(ServerAnswer, explain);
    QFETCH(ServerAnswer, indexes);
    QFETCH(Verdict, verdict);
    QFETCH(qint64, tables);
    QFETCH(qint64, rowsPerTable);
    QFETCH(QString, countIndex);

    const TableListPlan plan = readTableListPlan(explain, indexes);
    QCOMPARE(plan.verdict, verdict);
    QCOMPARE(plan.tables, tables);
    QCOMPARE(plan.rowsPerTable, rowsPerTable);
    // rowsPerCheck is the product; for the primary-key case that is 100 × 875,312 = 87,531,200.
    QCOMPARE(plan.rowsPerCheck, tables * rowsPerTable);
    QCOMPARE(plan.countIndex, countIndex);
    // Advice is given exactly when the plan is not Indexed.
    QCOMPARE(plan.advice.isEmpty(), verdict == Verdict::Indexed);
}

void TestTableListPlan::adviceNamesTheCostAndTheStatement_data()
{
    QTest::addColumn<ServerAnswer>("explain");
    QTest::addColumn<ServerAnswer>("indexes");
    QTest::addColumn<QStringList>("phrases");
    QTest::addColumn<QStringList>("absent"); // an index the advice must not blame

    // The advice must offer this statement whenever the counts are not served by an index on mesa,
    // data and status.
    const QString statement =
        QStringLiteral("CREATE INDEX items_atendimento_mesa_data_status ON items_atendimento (mesa, data, status)");
    // 2 × 437,656 = 875,312 rows per table, and 100 tables make 87,531,200, written with comma
    // thousands separators.
    QTest::newRow("primary key only: the whole table, for every table")
        << explain(Format::MariaDb, "index", "100", "", wholeTable) << indexes(Format::MariaDb, {primaryKey})
        << QStringList{"87,531,200 rows", "875,312 for each table", "about 100 tables", "no index", statement}
        << QStringList();
    // Two counts of 4,380 rows make 8,760 per table, and 1,000 tables make 8,760,000. The foreign
    // key's index is named because the counts use it.
    QTest::newRow("(mesa): the index it uses is named")
        << explain(Format::MySql, "index", "1000", "Using index",
                   {"ref", "fk_items_mesa", "5", "erp.mesa.codigo", "4380", "Using where"})
        << indexes(Format::MySql, {primaryKey, {"fk_items_mesa", {"mesa"}}})
        << QStringList{"8,760,000 rows", "8,760 for each table", "about 1,000 tables", "fk_items_mesa", statement}
        << QStringList();
    // With no tables the total is 0, so the advice gives the cost each table will add, 875,312
    // rows.
    QTest::newRow("no tables in mesa: the cost of each table to come")
        << explain(Format::MariaDb, "system", "0", "Const row not found", wholeTable, "SUBQUERY")
        << indexes(Format::MariaDb, {primaryKey})
        << QStringList{"no tables", "every table it lists", "875,312 rows", statement} << QStringList();
    // The counts planned apart: the one that reads the most is blamed, not the index that serves the other.
    const QString mesaRef = QStringLiteral("vortan_test.mesa.codigo");
    const CountAccess byImds{"ref", "ix_mesa_data_status", "11", mesaRef + ",const,const", "1", "Using where"};
    const QPair<QString, QStringList> imds{"ix_mesa_data_status", {"mesa", "data", "status"}};
    // clang-format off
    QTest::newRow("the first count whole, the second (mesa, data, status)") << explain(Format::MariaDb, "index", "100", "", wholeTable, byImds) << indexes(Format::MariaDb, {primaryKey, imds}) << QStringList{"43,765,700 rows", "437,657 for each table", "no index", statement} << QStringList{"ix_mesa_data_status"};
    // 5,120 + 1 = 5,121 rows per table, and 100 tables give 512,100. items_status is blamed
    // because its count reads more.
    QTest::newRow("the first count (status), the second (mesa, data, status)") << explain(Format::MariaDb, "index", "100", "", {"ref", "items_status", "4", "const", "5120", "Using where"}, byImds) << indexes(Format::MariaDb, {primaryKey, {"items_status", {"status"}}, imds}) << QStringList{"512,100 rows", "5,121 for each table", "items_status", statement} << QStringList{"ix_mesa_data_status"};
    // 400 + 2,303 = 2,703 per table, or 270,300 for 100 tables. items_mesa reads more and is
    // blamed, and items_data must not appear.
    QTest::newRow("the first count (data), the second (mesa)") << explain(Format::MariaDb, "index", "100", "", {"ref", "items_data", "4", "const", "400", "Using where"}, {"ref", "items_mesa", "5", mesaRef, "2303", "Using where"}) << indexes(Format::MariaDb, {primaryKey, {"items_data", {"data"}}, {"items_mesa", {"mesa"}}}) << QStringList{"270,300 rows", "2,703 for each table", "items_mesa", statement} << QStringList{"items_data"};
    // clang-format on
}

void TestTableListPlan::adviceNamesTheCostAndTheStatement()
{
    QFETCH(ServerAnswer, explain);
    QFETCH(ServerAnswer, indexes);
    QFETCH(QStringList, phrases);
    QFETCH(QStringList, absent);

    const TableListPlan plan = readTableListPlan(explain, indexes);
    // Every advice case is costly, so advice text must exist to be searched.
    QCOMPARE(plan.verdict, Verdict::NotIndexed);
    // The check is by substring, so phrases may sit anywhere in the advice and in any order.
    for (const QString& phrase : phrases) {
        if (!plan.advice.contains(phrase))
            QFAIL(qPrintable(QStringLiteral("\"%1\" is not in: %2").arg(phrase, plan.advice)));
    }
    for (const QString& phrase : absent) {
        if (plan.advice.contains(phrase))
            QFAIL(qPrintable(QStringLiteral("\"%1\" is in: %2").arg(phrase, plan.advice)));
    }
}

void TestTableListPlan::unreadableAnswersSayNothing_data()
{
    QTest::addColumn<ServerAnswer>("explain");

    // The full answer has three rows: mesa, then the X count, then the A count. Each malformed
    // case below cuts or edits a copy of it.
    const ServerAnswer plan = explain(Format::MariaDb, "index", "100", "", wholeTable);
    QTest::newRow("no answer") << ServerAnswer{};
    QTest::newRow("columns but no rows") << ServerAnswer{plan.columns, {}};
    // Rows 0 and 1 keep mesa and the X count but drop the A count.
    QTest::newRow("one count") << ServerAnswer{plan.columns, plan.rows.mid(0, 2)};
    QTest::newRow("no mesa") << ServerAnswer{plan.columns, plan.rows.mid(1)};
    // mesa repeated, with both counts present, must not be read as two tables' worth of plan.
    QTest::newRow("mesa twice") << ServerAnswer{plan.columns, {plan.rows[0], plan.rows[0], plan.rows[1], plan.rows[2]}};
    ServerAnswer noRowsColumn = plan;
    // Column 8 of the MariaDB layout is rows, so renaming it leaves no row estimates to read.
    noRowsColumn.columns[8] = QStringLiteral("estimate");
    QTest::newRow("no rows column") << noRowsColumn;
    ServerAnswer nullRows = plan;
    // Row 2 is the A count, and its rows cell becomes an SQL NULL.
    nullRows.rows[2][8] = null;
    QTest::newRow("a count's rows NULL") << nullRows;
    ServerAnswer wordRows = plan;
    wordRows.rows[0][8] = QStringLiteral("many");
    QTest::newRow("mesa's rows not a number") << wordRows;
}

void TestTableListPlan::unreadableAnswersSayNothing()
{
    QFETCH(ServerAnswer, explain);

    // The index answer is the same for every case, so only the EXPLAIN answer decides the outcome.
    const TableListPlan plan = readTableListPlan(explain, indexes(Format::MariaDb, {primaryKey}));
    QCOMPARE(plan.verdict, Verdict::Unreadable);
    QVERIFY(plan.advice.isEmpty());
}

QTEST_APPLESS_MAIN(TestTableListPlan)
#include "tst_tablelistplan.moc"
