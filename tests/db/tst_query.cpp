/*
 * Runs Connection against the test server. execute() sends a list of statements, each as its own
 * text, after an isolation statement sent once per link, and returns how many of them changed
 * rows; a failing statement throws and ends the list. select() runs one query, checks each asked
 * column's name and kind against the result, and passes each row to a callback. Each row's texts,
 * null flags and whole numbers are then checked. A Sent object made before the Connection gives
 * the statements the server logged and the number of connects, while TestServer::exec prepares
 * tables and data.
 */
#include "db/Connection.h"
#include "db/NamedParameters.h"

#include "TestHelpers.h"
#include "TestServer.h"

#include <QTest>

#include <limits>

// The queries and the write-back statements on a link to the test server: what they send, what they read back,
// and how a failing statement ends the list.
namespace {

// Gives the first field of each row TestServer::exec returns, or an empty text for a row with no
// fields.
QStringList column(const QString& sql)
{
    QStringList values;
    for (const QStringList& row : TestServer::exec(sql))
        values.append(row.value(0));
    return values;
}

} // namespace

// Lets ColumnKind be a QTest data column, as columnKinds_data() and QFETCH need.
Q_DECLARE_METATYPE(ColumnKind)

class TestQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void statementsGoOneAtATime();
    void noStatementsOnlyConnects();
    void statementsStopAtTheFirstFailure_data();
    void statementsStopAtTheFirstFailure();

    void selectSendsTheTextAsItIs();
    void selectReadsTheWholeResult();
    void columnKinds_data();
    void columnKinds();
    void nullsAndTexts();
    void wholeNumbers_data();
    void wholeNumbers();
};

void TestQuery::initTestCase()
{
    // An empty text means the server answers; otherwise the text says why not, and a failure here
    // skips every test of the class.
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void TestQuery::statementsGoOneAtATime()
{
    // Dropped and made again so the counts and rows below start from an empty table.
    TestServer::exec(
        QStringLiteral("drop table if exists script_rows; create table script_rows (n int, t varchar(10))"));
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    // The 'a;b' value shows that a semicolon inside a literal does not split a statement. The last
    // insert changes two rows yet counts once: the rows changed per statement are 1, 1, 1, 0 and
    // 2, which gives 4, not 5.
    const QStringList statements{QStringLiteral("insert into script_rows values (1, 'um')"),
                                 QStringLiteral("insert into script_rows values (2, 'a;b')"),
                                 QStringLiteral("update script_rows set n = n * 10 where n = 2"),
                                 QStringLiteral("update script_rows set n = 0 where n = 99"),
                                 QStringLiteral("insert into script_rows values (3, 'tr\\'s'), (4, 'ma\u00E7\u00E3')")};

    // Four of the five change a row; the update of no row does not count.
    QCOMPARE(connection.execute(statements), 4);

    // One isolation statement goes first, then each statement exactly as written and in order.
    QCOMPARE(sent.all(), QStringList{isolation} + statements);
    // The update turned n of the second row into 20, which sorts it last.
    QCOMPARE(TestServer::exec(QStringLiteral("select n, t from script_rows order by n")),
             (QList<QStringList>{{"1", "um"}, {"3", "tr's"}, {"4", QStringLiteral("ma\u00E7\u00E3")}, {"20", "a;b"}}));
}

void TestQuery::noStatementsOnlyConnects()
{
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());

    // Even with nothing to run, execute opens the link and sends the isolation statement.
    QCOMPARE(connection.execute({}), 0);
    QVERIFY(connection.isConnected());
    // The second call finds the link open, so it neither connects nor sends anything.
    QCOMPARE(connection.execute({}), 0);

    QCOMPARE(sent.connects(), 1);
    QCOMPARE(sent.all(), QStringList{isolation});
}

void TestQuery::statementsStopAtTheFirstFailure_data()
{
    // clang-format off
    QTest::addColumn<QString>("failing"); // the third statement of four
    QTest::addColumn<QStringList>("alsoLogged");
    QTest::addColumn<unsigned int>("code");
    QTest::addColumn<bool>("linkKept");

    // The third statement repeats key 1 of the primary key; the server refuses it and the link
    // stays open.
    QTest::newRow("duplicate key") << "insert into script_rows values (1)" << QStringList() << 1062u << true;
    // The server logs the trigger's own statement under the connection that fired it.
    QTest::newRow("connection killed") << "insert into script_killer values (1)" << QStringList{QStringLiteral("kill connection_id()")} << 1927u << false;
    // clang-format on
}

void TestQuery::statementsStopAtTheFirstFailure()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, alsoLogged);
    QFETCH(unsigned int, code);
    QFETCH(bool, linkKept);

    // The trigger kills the connection that inserts into script_killer, so the failing statement
    // of the second data row loses the link.
    TestServer::exec(QStringLiteral(
        "drop table if exists script_rows, script_killer; create table script_rows (n int primary key);"
        "create table script_killer (n int); create trigger script_kill before insert on script_killer for each row"
        " kill connection_id()"));
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    const QStringList statements{QStringLiteral("insert into script_rows values (1)"),
                                 QStringLiteral("insert into script_rows values (2)"), failing,
                                 QStringLiteral("insert into script_rows values (3)")};

    // failureOf runs the call and reports what it threw, read below as isSqlError, code and
    // message.
    const Failure failure = failureOf([&] { connection.execute(statements); });
    QVERIFY(failure.isSqlError);
    QCOMPARE(failure.code, code);
    QVERIFY2(failure.message.startsWith(QLatin1String("SQL Error: ")), qPrintable(failure.message));
    // A statement that fails leaves the link as it was; a killed link is closed for the next use to reopen.
    QCOMPARE(connection.isConnected(), linkKept);

    // The four went as one batch; the server ran them in order and stopped at the failing one.
    QCOMPARE(sent.all(), QStringList({isolation, QStringLiteral("insert into script_rows values (1)"),
                                      QStringLiteral("insert into script_rows values (2)"), failing,
                                      QStringLiteral("insert into script_rows values (3)")}) +
                             alsoLogged);
    // Only the two statements before the failing one left rows: the failing one added none and the
    // fourth never ran.
    QCOMPARE(column(QStringLiteral("select n from script_rows order by n")), (QStringList{"1", "2"}));
}

void TestQuery::selectSendsTheTextAsItIs()
{
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    // The value of texto holds :numero, which is not bound again; the quoted ':texto' stays a
    // literal; and :TEXTO takes texto's value because names ignore case.
    const QString sql = bindParameters(
        QStringLiteral("select :texto as texto,\n    :numero as numero,\n"
                       "    ':texto' as literal, :TEXTO as again"),
        {{QStringLiteral("texto"), QStringLiteral("'a:numero'")}, {QStringLiteral("numero"), QStringLiteral("42")}});
    const QList<Column> columns{{QStringLiteral("texto"), ColumnKind::Text},
                                {QStringLiteral("numero"), ColumnKind::Integer32},
                                {QStringLiteral("literal"), ColumnKind::Text},
                                {QStringLiteral("again"), ColumnKind::Text}};

    // selectedRows gives each row as texts in the order of columns; its name argument is the one
    // that appears in error messages.
    const QList<QStringList> rows = selectedRows(connection, QStringLiteral("qparams"), sql, columns);

    // The text goes as it is given, its line breaks included: only the parameters changed.
    QCOMPARE(sent.all(), (QStringList{isolation, QStringLiteral("select 'a:numero' as texto,\n    42 as numero,\n"
                                                                "    ':texto' as literal, 'a:numero' as again")}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0], (QStringList{"a:numero", "42", ":texto", "a:numero"}));
}

void TestQuery::selectReadsTheWholeResult()
{
    TestServer::exec(QStringLiteral("drop table if exists query_rows; create table query_rows (n int, t char(1));"
                                    "insert into query_rows values (1, 'a'), (2, 'b')"));
    Sent sent;
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    const QString sql = QStringLiteral("select t, n from query_rows order by n");
    // The columns asked for, in the order asked, whatever the order of the result.
    const QList<Column> columns{{QStringLiteral("n"), ColumnKind::Integer32}, {QStringLiteral("t"), ColumnKind::Text}};

    QCOMPARE(selectedRows(connection, QStringLiteral("qrows"), sql, columns),
             (QList<QStringList>{{"1", "a"}, {"2", "b"}}));

    // Each select reads afresh, on the same link.
    TestServer::exec(QStringLiteral("insert into query_rows values (3, 'c')"));
    // The third row, inserted through TestServer::exec after the first select, is seen by the
    // second select on the same link.
    QCOMPARE(selectedRows(connection, QStringLiteral("qrows"), sql, columns).size(), 3);
    QVERIFY(connection.isConnected());
    // Both selects share the single connect, and the insert made through TestServer::exec is not
    // among the sent texts.
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(sent.all(), (QStringList{isolation, sql, sql}));

    // A statement that gives no rows is no query.
    const Failure noRows = failureOf(
        [&] { connection.select(QStringLiteral("qnothing"), QStringLiteral("do 1"), {}, [](const ResultRow&) {}); });
    QVERIFY(noRows.isSqlError);
    QCOMPARE(noRows.message, QStringLiteral("SQL Error: qnothing returned no result set"));
}

void TestQuery::columnKinds_data()
{
    // clang-format off
    QTest::addColumn<QString>("expression"); // the select list
    QTest::addColumn<ColumnKind>("kind");
    QTest::addColumn<QString>("error"); // empty when the select succeeds

    using K = ColumnKind;
    // An empty error marks a data row whose select must succeed.
    const QString fine;
    // Builds the refusal text: expecting is the kind the asked ColumnKind needs, and actual is the
    // kind the result column has.
    const auto mismatch = [](const char* expected, const char* actual) {
        return QStringLiteral("qkinds: Type mismatch for field 'campo', expecting: %1 actual: %2")
            .arg(QLatin1String(expected), QLatin1String(actual));
    };

    QTest::newRow("INT as Integer32") << "i as campo" << K::Integer32 << fine;
    QTest::newRow("SMALLINT as Integer32") << "si as campo" << K::Integer32 << fine;
    QTest::newRow("TINYINT as Integer32") << "ti as campo" << K::Integer32 << fine;
    QTest::newRow("MEDIUMINT as Integer32") << "mi as campo" << K::Integer32 << fine;
    // Integer32 accepts the smaller integer types but not BIGINT, whose result kind is LargeInt;
    // Integer64 accepts only LargeInt, as the INT and SUM rows show.
    QTest::newRow("BIGINT as Integer32") << "bi as campo" << K::Integer32 << mismatch("Integer", "LargeInt");
    QTest::newRow("COUNT(*) as Integer64") << "count(*) as campo" << K::Integer64 << fine;
    QTest::newRow("BIGINT as Integer64") << "bi as campo" << K::Integer64 << fine;
    QTest::newRow("COUNT(*) as Integer32") << "count(*) as campo" << K::Integer32 << mismatch("Integer", "LargeInt");
    QTest::newRow("INT as Integer64") << "i as campo" << K::Integer64 << mismatch("LargeInt", "Integer");
    QTest::newRow("SUM as Integer64") << "sum(i) as campo" << K::Integer64 << mismatch("LargeInt", "Unknown");
    QTest::newRow("CHAR(1) as Text") << "c1 as campo" << K::Text << fine;
    QTest::newRow("VARCHAR(10) as Text") << "vc as campo" << K::Text << fine;
    // A NULL value does not change the column's kind, so the check still passes.
    QTest::newRow("NULL in a CHAR column as Text") << "cn as campo" << K::Text << fine;
    QTest::newRow("TEXT as Text") << "tx as campo" << K::Text << fine;
    // VARBINARY results have kind Unknown and are refused as Text.
    QTest::newRow("VARBINARY as Text") << "vb as campo" << K::Text << mismatch("String", "Unknown");
    QTest::newRow("CHAR(1) as Integer32") << "c1 as campo" << K::Integer32 << mismatch("Integer", "String");
    QTest::newRow("DATE as DateTime") << "d as campo" << K::DateTime << fine;
    QTest::newRow("DATETIME as DateTime") << "dt as campo" << K::DateTime << fine;
    QTest::newRow("TIME as DateTime") << "tm as campo" << K::DateTime << fine;
    QTest::newRow("TIMESTAMP as DateTime") << "ts as campo" << K::DateTime << fine;
    // Dates have their own kind, so a date column cannot be read as Text.
    QTest::newRow("DATE as Text") << "d as campo" << K::Text << mismatch("String", "DateTime");
    // Column names are matched without regard to case.
    QTest::newRow("name in another case") << "i as Campo" << K::Integer32 << fine;
    // Neither outro nor campo2 matches campo, so the select fails and names the field it could not
    // find.
    QTest::newRow("missing column") << "i as outro, c1 as campo2" << K::Integer32 << QStringLiteral("qkinds: Field 'campo' not found");
    // clang-format on
}

void TestQuery::columnKinds()
{
    QFETCH(QString, expression);
    QFETCH(ColumnKind, kind);
    QFETCH(QString, error);

    // Made again for each data row, with one row holding every type, so a successful select gives
    // exactly one row of one field.
    TestServer::exec(QStringLiteral(
        "drop table if exists kinds;"
        "create table kinds (i int, si smallint, ti tinyint, mi mediumint, bi bigint, c1 char(1), vc varchar(10),"
        " cn char(1), tx text, vb varbinary(4), d date, dt datetime, tm time, ts timestamp null);"
        "insert into kinds values (1, 2, 3, 4, 5, 'c', 'varchar', null, 'text', 'bin', '2018-06-20',"
        " '2018-06-20 10:11:12', '10:11:12', '2018-06-20 10:11:12')"));
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    QList<QStringList> rows;
    const Failure failure = failureOf([&] {
        rows = selectedRows(connection, QStringLiteral("qkinds"),
                            QStringLiteral("select ") + expression + QStringLiteral(" from kinds"),
                            {{QStringLiteral("campo"), kind}});
    });
    if (error.isEmpty()) {
        QVERIFY2(!failure.thrown, qPrintable(failure.message));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].size(), 1);
    } else {
        QVERIFY(failure.thrown);
        QCOMPARE(failure.message, error);
        // A refused kind or a missing column leaves the link open for its next use.
        QVERIFY(connection.isConnected());
    }
}

void TestQuery::nullsAndTexts()
{
    // Clearing sql_mode for the session lets the zero dates of the second row be stored; the third
    // row holds an empty char and a negative time.
    TestServer::exec(QStringLiteral(
        "drop table if exists dated; create table dated (n int, c char(1), t varchar(20), d date, dt datetime,"
        " tm time);"
        "set session sql_mode = '';"
        "insert into dated values (1, null, null, null, null, null),"
        " (2, 'x', 'não', '0000-00-00', '0000-00-00 00:00:00', '00:00:00'),"
        " (3, '', 'ação', '2018-06-20', '2018-06-20 23:59:59', '-01:00:00')"));
    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    const QList<Column> columns{
        {QStringLiteral("n"), ColumnKind::Integer32}, {QStringLiteral("c"), ColumnKind::Text},
        {QStringLiteral("t"), ColumnKind::Text},      {QStringLiteral("d"), ColumnKind::DateTime},
        {QStringLiteral("dt"), ColumnKind::DateTime}, {QStringLiteral("tm"), ColumnKind::DateTime}};
    QList<QList<bool>> nulls;
    QList<QStringList> texts;
    connection.select(QStringLiteral("qdated"), QStringLiteral("select n, c, t, d, dt, tm from dated order by n"),
                      columns, [&](const ResultRow& row) {
                          nulls.append(QList<bool>());
                          texts.append(QStringList());
                          // Every asked column is read by its index in columns, with the null flag
                          // and the text side by side.
                          for (int column = 0; column < columns.size(); ++column) {
                              nulls.last().append(row.isNull(column));
                              texts.last().append(row.text(column));
                          }
                      });

    // NULL is NULL and reads as the empty text; an empty text is not NULL; text comes through in the client's
    // encoding; dates and times as the server writes them, zero dates included.
    QCOMPARE(nulls, (QList<QList<bool>>{{false, true, true, true, true, true},
                                        {false, false, false, false, false, false},
                                        {false, false, false, false, false, false}}));
    QCOMPARE(texts, (QList<QStringList>{
                        {"1", "", "", "", "", ""},
                        {"2", "x", QStringLiteral("não"), "0000-00-00", "0000-00-00 00:00:00", "00:00:00"},
                        {"3", "", QStringLiteral("ação"), "2018-06-20", "2018-06-20 23:59:59", "-01:00:00"},
                    }));
}

void TestQuery::wholeNumbers_data()
{
    QTest::addColumn<QString>("value"); // as the server sends it
    QTest::addColumn<qint64>("expected");

    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("count") << "20" << qint64(20);
    QTest::newRow("leading zeros") << "007" << qint64(7);
    QTest::newRow("negative") << "-12" << qint64(-12);
    QTest::newRow("eighteen digits") << "999999999999999999" << qint64(999999999999999999);
    QTest::newRow("largest") << "9223372036854775807" << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-9223372036854775808" << std::numeric_limits<qint64>::min();
    // One past the largest value gives 0; it neither wraps nor stops at the largest.
    QTest::newRow("beyond the largest") << "9223372036854775808" << qint64(0);
    QTest::newRow("twenty digits") << "99999999999999999999" << qint64(0);
    // Text with no leading digits gives 0.
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("not a number") << "abc" << qint64(0);
    // Digits are read up to the first other character.
    QTest::newRow("number and text") << "12abc" << qint64(12);
    // Only a minus sign is taken before the digits; a plus sign or a leading blank gives 0.
    QTest::newRow("plus sign") << "+5" << qint64(0);
    QTest::newRow("leading blank") << " 5" << qint64(0);
}

void TestQuery::wholeNumbers()
{
    QFETCH(QString, value);
    QFETCH(qint64, expected);

    Connection connection;
    connection.setSettings(TestServer::linkSettings());
    QString text;
    // Starts at -1 so that a callback that never ran fails the compare, since no data row expects
    // -1.
    qint64 number = -1;
    // The value goes inside a quoted literal and the column is asked for as Text, so integer()
    // parses the text the server sends back.
    connection.select(QStringLiteral("qnumber"), QStringLiteral("select '%1' as n").arg(value),
                      {{QStringLiteral("n"), ColumnKind::Text}}, [&](const ResultRow& row) {
                          text = row.text(0);
                          number = row.integer(0);
                      });
    // The text arrives unchanged, so the expected number depends only on how integer() parses it.
    QCOMPARE(text, value);
    QCOMPARE(number, expected);
}

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
