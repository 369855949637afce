/*
 * Table-driven check of errorReportText, which either returns a message unchanged or appends one
 * full stop. The rows pin down which final characters count as already closing the sentence and
 * which get the full stop added.
 */
#include "shell/ErrorReport.h"

#include <QTest>

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void errorReportText_data();
    void errorReportText();
};

void TestErrorReport::errorReportText_data()
{
    // clang-format off
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    // An empty message stays empty, and a full stop inside the text, as in "v1.2 failed", does not
    // count: only the last character decides.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
    QTest::newRow("comma") << "a," << "a,";
    QTest::newRow("blank") << "trailing " << "trailing ";
    QTest::newRow("hyphen") << "x-" << "x-";
    QTest::newRow("apostrophe") << "'quoted'" << "'quoted'";
    QTest::newRow("closing parenthesis") << "Error (1)" << "Error (1)";
    QTest::newRow("line break") << "line\n" << "line\n";
    QTest::newRow("single full stop") << "." << ".";
    QTest::newRow("slash, just above the full stop") << "a/" << "a/.";
    QTest::newRow("digit") << "Error 1045" << "Error 1045.";
    QTest::newRow("colon") << "Reason:" << "Reason:.";
    QTest::newRow("question mark") << "Why?" << "Why?.";
    QTest::newRow("non-ASCII letter") << QStringLiteral("Conex\u00E3o") << QStringLiteral("Conex\u00E3o.");
    QTest::newRow("full stop inside only") << "v1.2 failed" << "v1.2 failed.";
    // clang-format on
}

void TestErrorReport::errorReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);

    // The leading :: picks the free function, which the test slot of the same name would otherwise
    // hide.
    QCOMPARE(::errorReportText(message), expected);
}

QTEST_APPLESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
