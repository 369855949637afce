/*
 * Checks that catchFailure runs the given function and turns what it throws into an optional
 * message: empty when nothing is thrown, what() read as UTF-8 for any std::exception, "Unknown
 * error" otherwise.
 */
#include "monitor/Failure.h"

#include <QTest>

#include <functional>
#include <stdexcept>

using Handler = std::function<void()>;
Q_DECLARE_METATYPE(Handler)

namespace {

// An exception of the test's own, showing that any subclass's what() is used.
class CustomFailure : public std::exception
{
public:
    const char* what() const noexcept override { return "Custom failure"; }
};

} // namespace

// How a failure thrown inside a layer becomes the text the window and the service report.
class TestFailure : public QObject
{
    Q_OBJECT

private slots:
    void catchFailure_data();
    void catchFailure();
};

void TestFailure::catchFailure_data()
{
    // clang-format off
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");

    QTest::newRow("no failure") << Handler([] {}) << false << "";
    QTest::newRow("runtime_error") << Handler([] { throw std::runtime_error("Connection lost"); }) << true << "Connection lost";
    QTest::newRow("invalid_argument") << Handler([] { throw std::invalid_argument("Bad value"); }) << true << "Bad value";
    QTest::newRow("UTF-8 message") << Handler([] { throw std::runtime_error("C\xC3\xB3" "digo inv\xC3\xA1lido"); }) << true << QStringLiteral("C\u00F3digo inv\u00E1lido");
    QTest::newRow("own std::exception") << Handler([] { throw CustomFailure(); }) << true << "Custom failure";
    // Throwing with empty text still counts as a failure.
    QTest::newRow("empty message") << Handler([] { throw std::runtime_error(""); }) << true << "";
    QTest::newRow("int") << Handler([] { throw 42; }) << true << "Unknown error";
    QTest::newRow("QString") << Handler([] { throw QStringLiteral("text"); }) << true << "Unknown error";
    // A string literal is thrown as const char*, not an exception, so it is unknown.
    QTest::newRow("C string") << Handler([] { throw "text"; }) << true << "Unknown error";
    // clang-format on
}

void TestFailure::catchFailure()
{
    QFETCH(Handler, handler);
    QFETCH(bool, fails);
    QFETCH(QString, message);

    // ran shows the handler was called even when it throws nothing.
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

QTEST_APPLESS_MAIN(TestFailure)
#include "tst_failure.moc"
