#include "service/CheckHistory.h"
#include "service/StatusLine.h"

#include <QTest>

#include <chrono>

// The line that systemctl status shows for vortand, from the checks it made and the wall clock.
class ServiceStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void statusLine_data();
    void statusLine();
    void longFailureIsCut();
};

namespace {

const QDateTime afternoon(QDate(2026, 3, 14), QTime(14, 5, 0));
const QDateTime afterMidnight(QDate(2026, 3, 14), QTime(0, 0, 30));

// A steady clock's moment, far from its epoch so that the checks can lie before it.
const CheckHistory::Clock::time_point steadyNow = CheckHistory::Clock::time_point{} + std::chrono::hours(1000);

// The checks as "ok SECONDS_AGO" or "fail SECONDS_AGO MESSAGE", oldest first, in a history.
CheckHistory historyOf(const QStringList& checks)
{
    CheckHistory history;
    for (const QString& check : checks) {
        const QStringList words = check.split(u' ');
        const auto at = steadyNow - std::chrono::seconds(words[1].toInt());
        if (words[0] == QLatin1String("ok"))
            history.succeeded(at);
        else
            history.failed(words.mid(2).join(u' '), at);
    }
    return history;
}

} // namespace

void ServiceStatusTest::statusLine_data()
{
    // clang-format off
    QTest::addColumn<QDateTime>("wallNow");
    QTest::addColumn<QStringList>("checks");
    QTest::addColumn<int>("tables"); // of the last check that worked; -1: none worked
    QTest::addColumn<int>("statements");
    QTest::addColumn<int>("changed");
    QTest::addColumn<QString>("status");

    QTest::newRow("before the first check") << afternoon << QStringList{} << -1 << 0 << 0 << "Waiting for the first check.";
    QTest::newRow("checked") << afternoon << QStringList{"ok 2"} << 5 << 4 << 3 << "Checked 5 tables at 14:04:58: 3 of 4 statements changed a row.";
    QTest::newRow("nothing changed") << afternoon << QStringList{"ok 10", "ok 0"} << 5 << 4 << 0 << "Checked 5 tables at 14:05:00: 0 of 4 statements changed a row.";
    QTest::newRow("one of each") << afternoon << QStringList{"ok 1"} << 1 << 1 << 1 << "Checked 1 table at 14:04:59: 1 of 1 statement changed a row.";
    // Tables whose letters the rule does not know get no statement.
    QTest::newRow("no statement") << afternoon << QStringList{"ok 1"} << 2 << 0 << 0 << "Checked 2 tables at 14:04:59: no statement was needed.";
    QTest::newRow("mesa is empty") << afternoon << QStringList{"ok 1"} << 0 << 0 << 0 << "Checked at 14:04:59: mesa has no tables, nothing was sent.";
    // Said after a reload soon after midnight: the check was the day before.
    QTest::newRow("checked yesterday") << afterMidnight << QStringList{"ok 32"} << 5 << 4 << 1 << "Checked 5 tables at 2026-03-13 23:59:58: 1 of 4 statements changed a row.";
    // Since the first failure of the run, with the last one's message; the check that worked before is past.
    QTest::newRow("failing") << afternoon << QStringList{"ok 120", "fail 60 SQL Error: gone", "fail 30 SQL Error: gone"} << 5 << 4 << 3 << "Failing since 14:04:00: SQL Error: gone.";
    QTest::newRow("failing another way") << afternoon << QStringList{"fail 60 SQL Error: gone", "fail 30 SQL Error: refused"} << -1 << 0 << 0 << "Failing since 14:04:00: SQL Error: refused.";
    QTest::newRow("failing since yesterday") << afterMidnight << QStringList{"fail 60 down", "fail 0 down"} << -1 << 0 << 0 << "Failing since 2026-03-13 23:59:30: down.";
    // The connection test failed at the start, before any check; the server's own words name no password.
    QTest::newRow("refused at the start") << afternoon << QStringList{"fail 3 SQL Error: Access denied for user 'vortan'@'localhost' (using password: YES)"} << -1 << 0 << 0 << "Failing since 14:04:57: SQL Error: Access denied for user 'vortan'@'localhost' (using password: YES).";
    QTest::newRow("working again") << afternoon << QStringList{"fail 60 down", "fail 30 down", "ok 5"} << 5 << 4 << 2 << "Checked 5 tables at 14:04:55: 2 of 4 statements changed a row.";
    // A line break would end the status and start a line that systemd reads as another assignment.
    QTest::newRow("message of several lines") << afternoon << QStringList{"fail 0 first\nsecond\r\nthird\n"} << -1 << 0 << 0 << "Failing since 14:05:00: first second  third.";
    // clang-format on
}

void ServiceStatusTest::statusLine()
{
    QFETCH(QDateTime, wallNow);
    QFETCH(QStringList, checks);
    QFETCH(int, tables);
    QFETCH(int, statements);
    QFETCH(int, changed);
    QFETCH(QString, status);

    std::optional<TickResult> last;
    if (tables >= 0) {
        last = TickResult{};
        last->outcome = tables == 0 ? TickResult::Outcome::NoTables : TickResult::Outcome::Checked;
        last->rows.resize(tables);
        last->statements = statements;
        last->changed = changed;
    }
    QCOMPARE(::statusLine(last, historyOf(checks), steadyNow, wallNow), status);
}

void ServiceStatusTest::longFailureIsCut()
{
    // A server's message can run to hundreds of characters; systemctl status shows the line in one row.
    const QString start = QStringLiteral("SQL Error: Table 'erp.mesa' doesn't exist");
    const QString message = start + QString(400, u'x');
    const QString status =
        ::statusLine(std::nullopt, historyOf({QStringLiteral("fail 0 ") + message}), steadyNow, afternoon);
    QVERIFY2(status.startsWith(QStringLiteral("Failing since 14:05:00: ") + start), qPrintable(status));
    QVERIFY2(status.size() <= 200, qPrintable(status));
    QVERIFY2(status.endsWith(QStringLiteral("...")), qPrintable(status));
}

QTEST_APPLESS_MAIN(ServiceStatusTest)
#include "tst_servicestatus.moc"
