#include "db/SqlError.h"

#include <QTest>

// What a failure on the link says to the user, and which of the client library's and the server's codes mean that
// the link is gone, so that the next use connects anew.
class TestSqlError : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void linkLost_data();
    void linkLost();
};

void TestSqlError::words_data()
{
    QTest::addColumn<bool>("answer"); // a result of the wrong shape; otherwise the link's failure
    QTest::addColumn<bool>("onOpenLink");
    QTest::addColumn<unsigned int>("code");
    QTest::addColumn<QString>("sentence"); // as the library, the server or the link's own checks give it
    QTest::addColumn<QString>("words");

    // clang-format off
    QTest::newRow("no text, no code") << false << false << 0u << QString() << "Cannot connect to SQL server";
    QTest::newRow("no text, with a code") << false << false << 2003u << QString() << "Cannot connect to SQL server";
    QTest::newRow("no text on an open link") << false << true << 2013u << QString() << "Cannot connect to SQL server";
    QTest::newRow("the library's words") << false << false << 2003u << "Can't connect to server on '127.0.0.1' (111)" << "SQL Error: Can't connect to server on '127.0.0.1' (111)";
    QTest::newRow("the server's words") << false << false << 1045u << "Access denied for user 'mevo'@'localhost' (using password: YES)" << "SQL Error: Access denied for user 'mevo'@'localhost' (using password: YES)";
    QTest::newRow("the link's own refusal") << false << false << 0u << "the HOST text is not a host name" << "SQL Error: the HOST text is not a host name";
    QTest::newRow("server gone away") << false << true << 2006u << "Server has gone away" << "SQL Error: Server has gone away";
    QTest::newRow("lost during a query") << false << true << 2013u << "Lost connection to server during query" << "SQL Error: Lost connection to server during query";
    QTest::newRow("words beyond ASCII") << false << true << 1146u << QStringLiteral("Tabela 'erp.mesa' não existe") << QStringLiteral("SQL Error: Tabela 'erp.mesa' não existe");
    QTest::newRow("an answer of the wrong shape") << true << true << 0u << "qaux1 has no column 'qtdex'" << "qaux1 has no column 'qtdex'";
    // clang-format on
}

void TestSqlError::words()
{
    QFETCH(bool, answer);
    QFETCH(bool, onOpenLink);
    QFETCH(unsigned int, code);
    QFETCH(QString, sentence);
    QFETCH(QString, words);

    const SqlError error(answer ? SqlError::Origin::Answer : SqlError::Origin::Link, sentence, code,
                         onOpenLink ? SqlError::Stage::OnOpenLink : SqlError::Stage::Connecting);
    QCOMPARE(QString::fromUtf8(error.what()), words);
    QCOMPARE(error.code(), code);
}

void TestSqlError::linkLost_data()
{
    QTest::addColumn<unsigned int>("code");
    QTest::addColumn<bool>("onOpenLink");
    QTest::addColumn<bool>("linkLost");

    // The codes as MariaDB's and MySQL's manuals number them.
    // clang-format off
    QTest::newRow("server gone away (2006)") << 2006u << true << true;
    QTest::newRow("lost during a query (2013)") << 2013u << true << true;
    QTest::newRow("TLS layer's end (2026)") << 2026u << true << true;
    QTest::newRow("connection killed (1927)") << 1927u << true << true;
    QTest::newRow("server shutting down (1053)") << 1053u << true << true;
    // Before a link was up there is none to lose: the next use connects anyway.
    QTest::newRow("server gone away while connecting") << 2006u << false << false;
    QTest::newRow("lost while connecting") << 2013u << false << false;
    // The server refused one statement and keeps the link.
    QTest::newRow("no such table (1146)") << 1146u << true << false;
    QTest::newRow("constraint failed (4025)") << 4025u << true << false;
    QTest::newRow("lock wait timeout (1205)") << 1205u << true << false;
    QTest::newRow("no code") << 0u << true << false;
    // clang-format on
}

void TestSqlError::linkLost()
{
    QFETCH(unsigned int, code);
    QFETCH(bool, onOpenLink);
    QFETCH(bool, linkLost);

    const SqlError error(SqlError::Origin::Link, QStringLiteral("the library's words"), code,
                         onOpenLink ? SqlError::Stage::OnOpenLink : SqlError::Stage::Connecting);
    QCOMPARE(error.linkLost(), linkLost);
}

QTEST_APPLESS_MAIN(TestSqlError)
#include "tst_sqlerror.moc"
