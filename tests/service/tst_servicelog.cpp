/*
 * Tests the service's log lines and its record of checks: how Log::line turns a priority and a
 * message into one byte line, with or without the journal's syslog prefix; that a Log given a sink
 * hands it each line; how Log::namesStream reads a "DEVICE:INODE" value against a stream; how
 * CheckHistory tells new failures from repeats and reports a recovery; and how durationText puts a
 * span into words. Each test but sinkGetsEachLine takes its inputs and expected results from the
 * rows of its _data slot. No application object is needed, so the main is appless.
 */
#include "service/CheckHistory.h"
#include "service/Log.h"

#include <QTest>

#include <chrono>

using namespace std::chrono_literals;
using Priority = Log::Priority;
// Lets Priority be a QTest column and a QFETCH type; without it the _data rows would not compile.
Q_DECLARE_METATYPE(Log::Priority)

class ServiceLogTest : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void sinkGetsEachLine();
    void journalStream_data();
    void journalStream();
    void failureRuns_data();
    void failureRuns();
    void durations_data();
    void durations();
};

void ServiceLogTest::lines_data()
{
    // clang-format off
    QTest::addColumn<Priority>("priority");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QByteArray>("line");

    // The journal's prefixes are syslog's levels: 3 error, 4 warning, 6 info.
    QTest::newRow("error in the journal") << Priority::Error << "Check failed: SQL Error: gone" << true << QByteArray("<3>Check failed: SQL Error: gone.\n");
    QTest::newRow("warning in the journal") << Priority::Warning << "The file can be read by others" << true << QByteArray("<4>The file can be read by others.\n");
    QTest::newRow("info in the journal") << Priority::Info << "Connected" << true << QByteArray("<6>Connected.\n");
    QTest::newRow("error elsewhere") << Priority::Error << "Check failed" << false << QByteArray("Check failed.\n");
    QTest::newRow("info elsewhere") << Priority::Info << "Connected" << false << QByteArray("Connected.\n");
    // A message that already ends in a full stop or an exclamation mark gets no other; one ending
    // in a parenthesis does, so "(111)" becomes "(111).".
    QTest::newRow("ends in a full stop") << Priority::Info << "Stopped on SIGTERM." << false << QByteArray("Stopped on SIGTERM.\n");
    QTest::newRow("ends in a parenthesis") << Priority::Error << "Can't connect to server on '127.0.0.1' (111)" << false << QByteArray("Can't connect to server on '127.0.0.1' (111).\n");
    QTest::newRow("ends in an exclamation mark") << Priority::Info << "Done!" << false << QByteArray("Done!\n");
    // A server message with line breaks stays one line: the journal would file the rest without a priority.
    QTest::newRow("line breaks") << Priority::Error << "first\nsecond\r\nthird\n" << true << QByteArray("<3>first second  third.\n");
    // The line is UTF-8: "ã" becomes the two bytes c3 a3.
    QTest::newRow("accents") << Priority::Error << QStringLiteral("Data de atendimento não encontrada") << false << QByteArray("Data de atendimento n\xc3\xa3o encontrada.\n");
    // clang-format on
}

void ServiceLogTest::lines()
{
    QFETCH(Priority, priority);
    QFETCH(QString, text);
    QFETCH(bool, journal);
    QFETCH(QByteArray, line);

    QCOMPARE(Log::line(priority, text, journal), line);
}

void ServiceLogTest::sinkGetsEachLine()
{
    QList<QByteArray> written;
    // true asks for the journal's prefixes, as the expected "<3>", "<4>" and "<6>" show; the sink
    // is called once for each message, in order, with the line Log::line would give.
    const Log log(true, [&](const QByteArray& line) { written.append(line); });
    log.error(QStringLiteral("a"));
    log.warning(QStringLiteral("b"));
    log.info(QStringLiteral("c"));
    QCOMPARE(written, (QList<QByteArray>{"<3>a.\n", "<4>b.\n", "<6>c.\n"}));
}

void ServiceLogTest::journalStream_data()
{
    // clang-format off
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<qulonglong>("device");
    QTest::addColumn<qulonglong>("inode");
    QTest::addColumn<bool>("names");

    // The value is the device and the inode in decimal with one colon between; it names the stream
    // only when both equal the ones given.
    QTest::newRow("this stream") << QByteArray("9:2153") << 9ULL << 2153ULL << true;
    // The inode is the largest 64-bit unsigned number, so it must be read without overflow.
    QTest::newRow("large numbers") << QByteArray("66306:18446744073709551615") << 66306ULL << 18446744073709551615ULL << true;
    // Inherited by a child whose standard error went elsewhere.
    QTest::newRow("another inode") << QByteArray("9:2153") << 9ULL << 2154ULL << false;
    QTest::newRow("another device") << QByteArray("9:2153") << 8ULL << 2153ULL << false;
    QTest::newRow("unset") << QByteArray() << 0ULL << 0ULL << false;
    // Malformed values give false even where their digits would match.
    QTest::newRow("no colon") << QByteArray("92153") << 9ULL << 2153ULL << false;
    QTest::newRow("one number only") << QByteArray("9:") << 9ULL << 0ULL << false;
    QTest::newRow("three numbers") << QByteArray("9:2153:1") << 9ULL << 2153ULL << false;
    QTest::newRow("not numbers") << QByteArray("a:b") << 0ULL << 0ULL << false;
    // clang-format on
}

void ServiceLogTest::journalStream()
{
    QFETCH(QByteArray, variable);
    QFETCH(qulonglong, device);
    QFETCH(qulonglong, inode);
    QFETCH(bool, names);

    // The numbers are cast to the types stat reports for a stream.
    QCOMPARE(Log::namesStream(variable, dev_t(device), ino_t(inode)), names);
}

// A run of checks in seconds from a start: "fail MESSAGE AT" or "ok AT". What each step must give: "news" or
// "quiet" for a failure (whether the log shows it), "-" for a check that worked after none failed, and
// "recovered FAILURES SECONDS" for one that ends a run of failures.
void ServiceLogTest::failureRuns_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcomes");

    QTest::newRow("all checks work") << QStringList{"ok 0", "ok 1", "ok 2"} << QStringList{"-", "-", "-"};
    QTest::newRow("one failure") << QStringList{"ok 0", "fail down 10", "ok 20"} << QStringList{"-", "news", "recovered 1 10"};
    QTest::newRow("the same failure again and again") << QStringList{"fail down 0", "fail down 10", "fail down 20", "fail down 30", "ok 95"} << QStringList{"news", "quiet", "quiet", "quiet", "recovered 4 95"};
    // News is a failure whose message differs from the one before; the recovery counts every
    // failure of the run, 4 here, and its seconds run from the first failure at 0 to the check at
    // 40.
    QTest::newRow("another failure is news, and so is the first again") << QStringList{"fail down 0", "fail refused 10", "fail refused 20", "fail down 30", "ok 40"} << QStringList{"news", "news", "quiet", "news", "recovered 4 40"};
    // The second run is measured from its own first failure: 45 - 30 = 15 seconds.
    QTest::newRow("a new run after a recovery") << QStringList{"fail down 0", "fail down 10", "ok 20", "fail down 30", "fail down 40", "ok 45"} << QStringList{"news", "quiet", "recovered 2 20", "news", "quiet", "recovered 2 15"};
    QTest::newRow("a recovery is told once") << QStringList{"fail down 0", "ok 10", "ok 20"} << QStringList{"news", "recovered 1 10", "-"};
    // clang-format on
}

void ServiceLogTest::failureRuns()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, outcomes);

    // The clock's epoch: only the seconds between steps matter.
    const CheckHistory::Clock::time_point start{};
    CheckHistory history;
    QStringList seen;
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        // The last word is the seconds; a failure's message is the single word after "fail", so
        // "fail down 10" is a failure "down" at 10 seconds.
        const CheckHistory::Clock::time_point at = start + std::chrono::seconds(words.last().toInt());
        if (words[0] == QLatin1String("fail")) {
            // failed returns true when the log should show the failure, and the history stays
            // failing with that message.
            seen.append(history.failed(words[1], at) ? QStringLiteral("news") : QStringLiteral("quiet"));
            QVERIFY(history.isFailing());
            QCOMPARE(history.lastFailure(), words[1]);
        } else if (const auto recovery = history.succeeded(at)) {
            seen.append(QStringLiteral("recovered %1 %2")
                            .arg(recovery->failures)
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(recovery->over).count()));
            QVERIFY(!history.isFailing());
            // The time of the check that worked is kept as the last success.
            QCOMPARE(history.lastSuccess(), std::optional(at));
        } else {
            seen.append(QStringLiteral("-"));
        }
    }
    QCOMPARE(seen, outcomes);
}

void ServiceLogTest::durations_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << qint64(0) << "less than a second";
    // Spans are cut down, not rounded: 999 ms is under a second and 59,999 ms is 59 seconds.
    QTest::newRow("under a second") << qint64(999) << "less than a second";
    QTest::newRow("one second") << qint64(1000) << "1 second";
    QTest::newRow("seconds") << qint64(59'999) << "59 seconds";
    QTest::newRow("one minute") << qint64(60'000) << "1 minute";
    QTest::newRow("minutes and seconds") << qint64(125'000) << "2 minutes 5 seconds";
    QTest::newRow("one minute one second") << qint64(61'000) << "1 minute 1 second";
    // At most the largest unit and the one below it are named, the lower left out when it is zero,
    // so 1 hour 0 minutes 1 second is "1 hour".
    QTest::newRow("one hour, seconds left out") << qint64(3'601'000) << "1 hour";
    // 3 h 3 min 59 s gives "3 hours 3 minutes": the seconds are past the two units named and do
    // not round the minutes up.
    QTest::newRow("hours and minutes") << qint64(3 * 3'600'000 + 3 * 60'000 + 59'000) << "3 hours 3 minutes";
    QTest::newRow("a day and an hour") << qint64(90'061'000) << "1 day 1 hour";
    // 2 days 0 hours 59 minutes gives "2 days", since the unit below days is zero.
    QTest::newRow("days, minutes left out") << qint64(2 * 86'400'000 + 59 * 60'000) << "2 days";
}

void ServiceLogTest::durations()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, text);

    QCOMPARE(durationText(std::chrono::milliseconds(milliseconds)), text);
}

QTEST_APPLESS_MAIN(ServiceLogTest)
#include "tst_servicelog.moc"
