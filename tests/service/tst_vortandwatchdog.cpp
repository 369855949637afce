#include "NotifySocket.h"
#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <memory>

// vortand's pings to systemd's watchdog, read from a notification socket of the test's: at half the period that
// WATCHDOG_USEC gives, for this process only, and none while a check is stuck on a server that does not answer
// (systemd would then restart the service once the period has passed).
using namespace ServiceFixture;
using Message = NotifySocket::Message;

namespace {

const QString ping = QStringLiteral("WATCHDOG=1");

// The kernel's times of arrival of the pings among the messages.
QList<qint64> pingTimes(const QList<Message>& messages)
{
    QList<qint64> times;
    for (const Message& message : messages) {
        if (message.has(ping))
            times.append(message.receivedMs);
    }
    return times;
}

qint64 longestGap(const QList<qint64>& times)
{
    qint64 longest = 0;
    for (qsizetype i = 1; i < times.size(); ++i)
        longest = std::max(longest, times[i] - times[i - 1]);
    return longest;
}

} // namespace

class VortandWatchdogTest : public VortandTestCase
{
    Q_OBJECT

public:
    VortandWatchdogTest() : VortandTestCase({.notifySocket = true, .restaurant = true}) {}

private slots:
    void pingsWhenSystemdAsksThisProcess_data();
    void pingsWhenSystemdAsksThisProcess();
    void pingsStopWhileACheckIsStuck();
};

void VortandWatchdogTest::pingsWhenSystemdAsksThisProcess_data()
{
    // clang-format off
    QTest::addColumn<QString>("period"); // WATCHDOG_USEC; unset when null
    QTest::addColumn<QString>("pid");    // WATCHDOG_PID: "own" for vortand's, "other" for the test's; unset when null
    QTest::addColumn<bool>("pings");
    QTest::addColumn<int>("warnings"); // lines of the log about the watchdog's variables

    QTest::newRow("a second") << "1000000" << QString() << true << 0;
    QTest::newRow("a second, for this process") << "1000000" << "own" << true << 0;
    // Inherited from a service that runs vortand as a child of its own.
    QTest::newRow("a second, for another process") << "1000000" << "other" << false << 0;
    QTest::newRow("no watchdog") << QString() << QString() << false << 0;
    QTest::newRow("not a period") << "soon" << QString() << false << 1;
    // clang-format on
}

void VortandWatchdogTest::pingsWhenSystemdAsksThisProcess()
{
    QFETCH(QString, period);
    QFETCH(QString, pid);
    QFETCH(bool, pings);
    QFETCH(int, warnings);

    QProcessEnvironment environment = m_notify->environment();
    if (!period.isNull())
        environment.insert(QStringLiteral("WATCHDOG_USEC"), period);
    if (pid == QLatin1String("other"))
        environment.insert(QStringLiteral("WATCHDOG_PID"), QString::number(QCoreApplication::applicationPid()));
    // Ten minutes between checks: the service stays idle while the test listens.
    const QStringList arguments{QStringLiteral("--config"),
                                m_runs->writeIni({TestServer::info().password, QStringLiteral("600000")})};
    // systemd names the process it starts; a shell that execs vortand hands it its own number.
    VortandProcess& service =
        pid == QLatin1String("own")
            ? m_runs->start(QStringList{QStringLiteral("-c"), QStringLiteral("WATCHDOG_PID=$$ exec \"$0\" \"$@\""),
                                        QStringLiteral(VORTAND_PATH)} +
                                arguments,
                            environment, QStringLiteral("/bin/sh"))
            : m_runs->start(arguments, environment);
    QTRY_VERIFY_WITH_TIMEOUT(!m_notify->withLine(QStringLiteral("READY=1")).isEmpty(), 15000);
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    const qint64 ready = m_notify->withLine(QStringLiteral("READY=1")).first().receivedMs;

    QTest::qWait(3000);
    const QList<Message> messages = m_notify->messages();
    const qint64 end = ready + 3000;
    QList<qint64> times;
    for (const qint64 time : pingTimes(messages)) {
        if (time <= end)
            times.append(time);
    }
    if (pings) {
        // About twice a second, and never a second without one: systemd would take that for a hang.
        QVERIFY2(times.size() >= 4 && times.size() <= 8, qPrintable(QString::number(times.size())));
        QVERIFY2(longestGap(QList<qint64>{ready} + times + QList<qint64>{end}) < 1000,
                 qPrintable(QString::number(longestGap(QList<qint64>{ready} + times + QList<qint64>{end}))));
        for (const Message& message : messages)
            QCOMPARE(message.senderPid, service.pid());
    } else {
        QCOMPARE(times.size(), 0);
    }
    QCOMPARE(service.linesMatching(QStringLiteral("WATCHDOG_USEC")).size(), warnings);

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

void VortandWatchdogTest::pingsStopWhileACheckIsStuck()
{
    QProcessEnvironment environment = m_notify->environment();
    environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("200")}, {}, environment);
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(m_notify->checkStatuses().size() >= 2 && pingTimes(m_notify->messages()).size() >= 2);

    // The server freezes: the next check waits for its answer, and the event loop with it.
    const pid_t server = pid_t(TestServer::pid());
    QVERIFY(::kill(server, SIGSTOP) == 0);
    const auto thaw = qScopeGuard([server] { ::kill(server, SIGCONT); });
    QTest::qWait(1000);
    const qsizetype stuck = m_notify->messages().size();
    QTest::qWait(2500);
    const QList<Message> whileStuck = m_notify->messages().mid(stuck);
    QStringList said;
    for (const Message& message : whileStuck)
        said += message.lines;
    QVERIFY2(whileStuck.isEmpty(), qPrintable(said.join(u' ')));
    QVERIFY(service.isRunning());

    // The server answers again: the check ends, the pings come back, and so do the checks.
    ::kill(server, SIGCONT);
    QTRY_VERIFY(pingTimes(m_notify->messages().mid(stuck)).size() >= 2);
    QTRY_VERIFY(m_notify->checkStatuses(stuck).size() >= 2);
    const QList<qint64> after = pingTimes(m_notify->messages().mid(stuck));
    QVERIFY2(longestGap(after) < 1000, qPrintable(QString::number(longestGap(after))));

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(mesaRows(), restaurantAfter);
}

QTEST_GUILESS_MAIN(VortandWatchdogTest)
#include "tst_vortandwatchdog.moc"
