/*
 * Checks the SQL text that Statements produces: the working-date query, the table list with its
 * two item counts bound to a :data parameter, the date literal that parameter is given, and the
 * status write-back. The table list is checked twice: once as written, line by line, and once
 * folded onto one line and bound with bindParameters, the form the monitor sends. The data-driven
 * cases push dates to short and five-digit years and push table numbers to the qint64 limits. They
 * also use decision characters that need quoting inside an SQL string.
 */
#include "monitor/Statements.h"

#include "db/NamedParameters.h"

#include <QTest>

#include <limits>

class TestStatements : public QObject
{
    Q_OBJECT

private slots:
    void workingDateQuery();
    void tableListQuery();
    void tableListQueryAsSent();
    void dateTimeLiteral_data();
    void dateTimeLiteral();
    void writeBack_data();
    void writeBack();
};

void TestStatements::workingDateQuery()
{
    QCOMPARE(QString::fromUtf8(Statements::workingDateQuery), "select databaseatendimento from parametros");
}

void TestStatements::tableListQuery()
{
    const QStringList lines{
        R"(select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from items_atendimento i where )"
        R"(i.status = "A" and i.mesa = mesa.codigo)",
        R"( and i.data = :data) qtdea,)",
        R"((select count(codigo) qtde from items_atendimento i where i.status = "X" and i.mesa = mesa.codigo)",
        R"( and i.data = :data) qtdex)",
        "from mesa",
        "order by mesa.codigo",
    };
    // Each list element is one line of the constant, so the constant must keep its line breaks
    // exactly. The first element is two adjacent raw literals joined by the compiler into a single
    // line.
    QCOMPARE(QString::fromUtf8(Statements::tableListQuery), lines.join(u'\n'));
}

void TestStatements::tableListQueryAsSent()
{
    // Folded to one line as the monitor holds it, then bound.
    const QHash<QString, QString> values{{"data", Statements::dateTimeLiteral(QDate(2018, 6, 20))}};
    // simplified() turns each line break into one space, so "qtdea,\n(select" becomes "qtdea,
    // (select". The expected text then shows that both occurrences of :data are replaced by the
    // same quoted literal.
    const QString sent = bindParameters(QString::fromUtf8(Statements::tableListQuery).simplified(), values);

    QCOMPARE(sent, R"(select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from items_atendimento i )"
                   R"(where i.status = "A" and i.mesa = mesa.codigo and i.data = '2018-06-20 00:00:00') qtdea, )"
                   R"((select count(codigo) qtde from items_atendimento i where i.status = "X" and i.mesa = )"
                   R"(mesa.codigo and i.data = '2018-06-20 00:00:00') qtdex from mesa order by mesa.codigo)");
}

void TestStatements::dateTimeLiteral_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    // The literal is always quoted and always carries a midnight time, since the value is a QDate
    // with no time part.
    QTest::newRow("working date") << QDate(2018, 6, 20) << "'2018-06-20 00:00:00'";
    QTest::newRow("end of year") << QDate(1999, 12, 31) << "'1999-12-31 00:00:00'";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "'2024-02-29 00:00:00'";
    // Year 5 is zero-padded to four digits, giving '0005'.
    QTest::newRow("short year is padded") << QDate(5, 1, 2) << "'0005-01-02 00:00:00'";
    // A year past 9999 keeps all five digits instead of being cut to four.
    QTest::newRow("year of five digits") << QDate(10000, 1, 2) << "'10000-01-02 00:00:00'";
}

void TestStatements::dateTimeLiteral()
{
    QFETCH(QDate, date);
    QFETCH(QString, expected);

    QCOMPARE(Statements::dateTimeLiteral(date), expected);
}

void TestStatements::writeBack_data()
{
    // clang-format off
    QTest::addColumn<QChar>("decision");
    QTest::addColumn<qint64>("mesa");
    QTest::addColumn<QString>("expected");

    // The trailing "status <> letter" makes the update skip a table already at the decided status.
    QTest::newRow("plain") << QChar(u'P') << qint64(7) << "update mesa set status = 'P' where codigo = 7 and status <> 'P'";
    QTest::newRow("table zero") << QChar(u'L') << qint64(0) << "update mesa set status = 'L' where codigo = 0 and status <> 'L'";
    QTest::newRow("negative table") << QChar(u'C') << qint64(-12) << "update mesa set status = 'C' where codigo = -12 and status <> 'C'";
    // The adjacent literals only split the expected text. The row checks that the full 64-bit
    // maximum is written in decimal.
    QTest::newRow("largest table") << QChar(u'F') << std::numeric_limits<qint64>::max() << "update mesa set status = 'F' where codigo = 9223372036854775807 and status <> " "'F'";
    QTest::newRow("smallest table") << QChar(u'S') << std::numeric_limits<qint64>::min() << "update mesa set status = 'S' where codigo = -9223372036854775808 and status " "<> 'S'";
    // 4294967296 is 2^32, so a table number held in 32 bits would lose it.
    QTest::newRow("beyond 32 bits") << QChar(u'O') << qint64(4294967296) << "update mesa set status = 'O' where codigo = 4294967296 and status <> 'O'";
    // A quote as the letter is doubled inside the SQL string, so '''' is a literal holding one
    // quote.
    QTest::newRow("quote as decision") << QChar(u'\'') << qint64(3) << "update mesa set status = '''' where codigo = 3 and status <> ''''";
    QTest::newRow("non-ASCII decision") << QChar(u'\u00C7') << qint64(4) << QStringLiteral("update mesa set status = '\u00C7' where codigo = 4 and " "status <> '\u00C7'");
    // In this raw string '\\' is two backslashes, so the backslash letter must come out doubled.
    QTest::newRow("backslash as decision") << QChar(u'\\') << qint64(2) << R"(update mesa set status = '\\' where codigo = 2 and status <> '\\')";
    // clang-format on
}

void TestStatements::writeBack()
{
    QFETCH(QChar, decision);
    QFETCH(qint64, mesa);
    QFETCH(QString, expected);

    QCOMPARE(Statements::writeBack(decision, mesa), expected);
}

// No QApplication is created, since these checks only compare strings.
QTEST_APPLESS_MAIN(TestStatements)
#include "tst_statements.moc"
