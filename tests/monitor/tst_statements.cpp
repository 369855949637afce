#include "monitor/Statements.h"

#include "db/SqlText.h"

#include <QTest>

#include <limits>

class TestStatements : public QObject
{
    Q_OBJECT

private slots:
    void workingDateQuery();
    void tableListQuery();
    void tableListQueryAsSent();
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
    QCOMPARE(QString::fromUtf8(Statements::tableListQuery), lines.join(u'\n'));
}

void TestStatements::tableListQueryAsSent()
{
    const QHash<QString, QString> values{{"data", SqlText::dateTimeLiteral(QDate(2018, 6, 20))}};
    const QString sent =
        SqlText::bindParameters(SqlText::foldWhitespace(QString::fromUtf8(Statements::tableListQuery)), values);

    QCOMPARE(sent, R"(select mesa.codigo as mesa, mesa.status, (select count(codigo) qtde from items_atendimento i )"
                   R"(where i.status = "A" and i.mesa = mesa.codigo and i.data = '2018-06-20 00:00:00') qtdea, )"
                   R"((select count(codigo) qtde from items_atendimento i where i.status = "X" and i.mesa = )"
                   R"(mesa.codigo and i.data = '2018-06-20 00:00:00') qtdex from mesa order by mesa.codigo)");
}

void TestStatements::writeBack_data()
{
    QTest::addColumn<QString>("decision");
    QTest::addColumn<qint64>("mesa");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "P" << qint64(7) << "update mesa set status = 'P' where codigo = 7 and status <> 'P';";
    QTest::newRow("table zero") << "L" << qint64(0)
                                << "update mesa set status = 'L' where codigo = 0 and status <> 'L';";
    QTest::newRow("negative table") << "C" << qint64(-12)
                                    << "update mesa set status = 'C' where codigo = -12 and status <> 'C';";
    QTest::newRow("largest table") << "F" << std::numeric_limits<qint64>::max()
                                   << "update mesa set status = 'F' where codigo = 9223372036854775807 and status <> "
                                      "'F';";
    QTest::newRow("smallest table") << "S" << std::numeric_limits<qint64>::min()
                                    << "update mesa set status = 'S' where codigo = -9223372036854775808 and status "
                                       "<> 'S';";
    QTest::newRow("beyond 32 bits") << "O" << qint64(4294967296)
                                    << "update mesa set status = 'O' where codigo = 4294967296 and status <> 'O';";
    QTest::newRow("quote in decision") << "O'" << qint64(1)
                                       << "update mesa set status = 'O''' where codigo = 1 and status <> 'O''';";
    QTest::newRow("lone quote as decision")
        << "'" << qint64(3) << "update mesa set status = '''' where codigo = 3 and status <> '''';";
    QTest::newRow("non-ASCII decision") << QStringLiteral("\u00C7") << qint64(4)
                                        << QStringLiteral("update mesa set status = '\u00C7' where codigo = 4 and "
                                                          "status <> '\u00C7';");
    QTest::newRow("backslash in decision")
        << R"(\)" << qint64(2) << R"(update mesa set status = '\\' where codigo = 2 and status <> '\\';)";
}

void TestStatements::writeBack()
{
    QFETCH(QString, decision);
    QFETCH(qint64, mesa);
    QFETCH(QString, expected);

    // The statement joins the text after what it already holds.
    QByteArray text("select 1;\n");
    Statements::writeBack(text, decision, mesa);
    QCOMPARE(QString::fromUtf8(text), QStringLiteral("select 1;\n") + expected);
}

QTEST_APPLESS_MAIN(TestStatements)
#include "tst_statements.moc"
