#include "monitor/Failure.h"
#include "shell/ErrorReport.h"

#include <QTest>

#include <stdexcept>

using Handler = std::function<void()>;
Q_DECLARE_METATYPE(Handler)

namespace {

class CustomFailure : public std::exception
{
public:
    const char* what() const noexcept override { return "Custom failure"; }
};

} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

private slots:
    void errorReportText_data();
    void errorReportText();
    void catchFailure_data();
    void catchFailure();
};

void TestErrorReport::errorReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Disk full"
                            << "Disk full.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation mark") << "Stop!"
                                      << "Stop!";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("blank") << "trailing "
                           << "trailing ";
    QTest::newRow("hyphen") << "x-"
                            << "x-";
    QTest::newRow("apostrophe") << "'quoted'"
                                << "'quoted'";
    QTest::newRow("closing parenthesis") << "Error (1)"
                                         << "Error (1)";
    QTest::newRow("line break") << "line\n"
                                << "line\n";
    QTest::newRow("single full stop") << "."
                                      << ".";
    QTest::newRow("slash, just above the full stop") << "a/"
                                                     << "a/.";
    QTest::newRow("digit") << "Error 1045"
                           << "Error 1045.";
    QTest::newRow("colon") << "Reason:"
                           << "Reason:.";
    QTest::newRow("question mark") << "Why?"
                                   << "Why?.";
    QTest::newRow("non-ASCII letter") << QStringLiteral("Conex\u00E3o") << QStringLiteral("Conex\u00E3o.");
    QTest::newRow("full stop inside only") << "v1.2 failed"
                                           << "v1.2 failed.";
}

void TestErrorReport::errorReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);

    QCOMPARE(::errorReportText(message), expected);
}

void TestErrorReport::catchFailure_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");

    QTest::newRow("no failure") << Handler([] {}) << false << "";
    QTest::newRow("runtime_error") << Handler([] { throw std::runtime_error("Connection lost"); }) << true
                                   << "Connection lost";
    QTest::newRow("invalid_argument") << Handler([] { throw std::invalid_argument("Bad value"); }) << true
                                      << "Bad value";
    QTest::newRow("UTF-8 message") << Handler([] {
        throw std::runtime_error("C\xC3\xB3"
                                 "digo inv\xC3\xA1lido");
    }) << true << QStringLiteral("C\u00F3digo inv\u00E1lido");
    QTest::newRow("own std::exception") << Handler([] { throw CustomFailure(); }) << true << "Custom failure";
    QTest::newRow("empty message") << Handler([] { throw std::runtime_error(""); }) << true << "";
    QTest::newRow("int") << Handler([] { throw 42; }) << true << "Unknown error";
    QTest::newRow("QString") << Handler([] { throw QStringLiteral("text"); }) << true << "Unknown error";
    QTest::newRow("C string") << Handler([] { throw "text"; }) << true << "Unknown error";
}

void TestErrorReport::catchFailure()
{
    QFETCH(Handler, handler);
    QFETCH(bool, fails);
    QFETCH(QString, message);

    bool ran = false;
    const std::optional<QString> failure = ::catchFailure([&] {
        ran = true;
        handler();
    });

    QVERIFY(ran);
    QCOMPARE(failure.has_value(), fails);
    if (fails)
        QCOMPARE(*failure, message);
}

QTEST_APPLESS_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
