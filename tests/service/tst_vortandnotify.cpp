#include "NotifySocket.h"
#include "ServiceFixture.h"
#include "ServiceRuns.h"
#include "VortandTestCase.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <exception>
#include <memory>

// vortand against the test server, telling a socket of the test's what systemd would hear: ready first, the
// status line after every check with its counts, since when the checks fail and that they work again,
// reloading and ready again on SIGHUP (nothing of the kind when the settings are systemd's copy), stopping on SIGTERM
// and SIGINT; and nothing, without a word, when there is no socket to tell.
using namespace ServiceFixture;
using IniValues = ServiceRuns::IniValues;
using Message = NotifySocket::Message;

namespace {

const QRegularExpression
    checkedStatus(QStringLiteral(R"(^Checked 5 tables at (\d\d:\d\d:\d\d): (\d+) of 4 statements changed a row\.$)"));
const QRegularExpression failingStatus(QStringLiteral(R"(^Failing since (\d\d:\d\d:\d\d): (.*)$)"));

// Whether the time of day that a status shows lies between the two moments, give or take the second that the
// status leaves out.
bool between(const QString& timeOfDay, const QDateTime& from, const QDateTime& to)
{
    const QTime time = QTime::fromString(timeOfDay, QStringLiteral("HH:mm:ss"));
    for (const QDate& day : {from.date(), to.date()}) {
        const QDateTime at(day, time);
        if (time.isValid() && at >= from.addSecs(-1) && at <= to.addSecs(1))
            return true;
    }
    return false;
}

} // namespace

class VortandNotifyTest : public VortandTestCase
{
    Q_OBJECT

public:
    VortandNotifyTest() : VortandTestCase({.notifySocket = true, .restaurant = false}) {}

private slots:
    void readyFirstThenAStatusForEveryCheck();
    void statusSaysSinceWhenChecksFailAndThatTheyWorkAgain_data();
    void statusSaysSinceWhenChecksFailAndThatTheyWorkAgain();
    void sighupReloadsThenReady_data();
    void sighupReloadsThenReady();
    void sighupOnSystemdsCopyChangesNothing();
    void stoppingWhenASignalEndsIt_data();
    void stoppingWhenASignalEndsIt();
    void noReadyWhenTheSettingsCannotBeUsed();
    void hostWithALoginShowsNowhere();
    void slowCheckIsFollowedByAPause();
    void slowChecksAreSaidOnceEachTimeTheyTurnSlow();
    void withoutASocketToTell_data();
    void withoutASocketToTell();
};

void VortandNotifyTest::readyFirstThenAStatusForEveryCheck()
{
    TestServer::exec(restaurant);
    const Sent log{{refusal}};
    const QDateTime started = QDateTime::currentDateTime();
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("300")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));

    QTRY_VERIFY(!m_notify->messages().isEmpty());
    const Message first = m_notify->messages().first();
    QCOMPARE(first.lines.value(0), QStringLiteral("READY=1"));
    // systemd takes messages from the main process alone.
    QCOMPARE(first.senderPid, service.pid());

    // The first check changes tables 1, 2 and 5; table 3's statement keeps its B; table 4 gets none. The
    // second finds every letter as decided.
    QTRY_VERIFY(m_notify->checkStatuses().size() >= 2);
    const QStringList firstTwo = m_notify->checkStatuses().mid(0, 2);
    const QRegularExpressionMatch firstCheck = checkedStatus.match(firstTwo[0]);
    QVERIFY2(firstCheck.hasMatch(), qPrintable(firstTwo[0]));
    QCOMPARE(firstCheck.captured(2), QStringLiteral("3"));
    QVERIFY2(between(firstCheck.captured(1), started, QDateTime::currentDateTime()), qPrintable(firstTwo[0]));
    const QRegularExpressionMatch secondCheck = checkedStatus.match(firstTwo[1]);
    QVERIFY2(secondCheck.hasMatch(), qPrintable(firstTwo[1]));
    QCOMPARE(secondCheck.captured(2), QStringLiteral("0"));

    // Someone frees table 1 by hand: the next check that reads it takes it back, once.
    const qsizetype before = m_notify->messages().size();
    TestServer::exec(QStringLiteral("update mesa set status = 'L' where codigo = 1"));
    QTRY_VERIFY(m_notify->checkStatuses(before).filter(QStringLiteral(": 1 of 4")).size() == 1 &&
                m_notify->checkStatuses(before).last().contains(QStringLiteral(": 0 of 4")));

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    // One status for every check that read the table list, each the sentence of a check that worked.
    const QStringList statuses = m_notify->checkStatuses();
    QCOMPARE(statuses.size(), log.tableReads());
    QString changes;
    for (const QString& status : statuses) {
        const QRegularExpressionMatch match = checkedStatus.match(status);
        QVERIFY2(match.hasMatch(), qPrintable(status));
        changes += match.captured(2);
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^30+10+$")).match(changes).hasMatch(), qPrintable(changes));
    QCOMPARE(m_notify->withLine(QStringLiteral("READY=1")).size(), 1);
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandNotifyTest::statusSaysSinceWhenChecksFailAndThatTheyWorkAgain_data()
{
    // clang-format off
    QTest::addColumn<bool>("serverStops"); // otherwise the password is refused from the start
    QTest::addColumn<QString>("failure");  // the client library's or the server's words

    QTest::newRow("server stopped") << true << QStringLiteral("^SQL Error: Can't connect to server on '127\\.0\\.0\\.1'");
    QTest::newRow("password refused") << false << QStringLiteral("^SQL Error: Access denied for user '%1'@").arg(QRegularExpression::escape(appUser()));
    // clang-format on
}

void VortandNotifyTest::statusSaysSinceWhenChecksFailAndThatTheyWorkAgain()
{
    QFETCH(bool, serverStops);
    QFETCH(QString, failure);

    TestServer::exec(restaurant);
    ServerResumer resumer;
    const QString password = serverStops ? TestServer::info().password : ServiceRuns::wrongPassword;
    QDateTime faultMade = QDateTime::currentDateTime();
    VortandProcess& service = m_runs->startService({password, QStringLiteral("200")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(!m_notify->messages().isEmpty());
    QCOMPARE(m_notify->messages().first().lines.value(0), QStringLiteral("READY=1"));

    qsizetype from = 0;
    if (serverStops) {
        QTRY_VERIFY(!m_notify->checkStatuses().filter(checkedStatus).isEmpty());
        // Held between two checks while the server goes, so that the next check finds it gone.
        service.signal(SIGSTOP);
        faultMade = QDateTime::currentDateTime();
        TestServer::stop();
        from = m_notify->messages().size();
        service.signal(SIGCONT);
    } else {
        // The connection test failed before the service said it was ready, and the ready message says so.
        const QString ready = m_notify->messages().first().value(QStringLiteral("STATUS"));
        QVERIFY2(failingStatus.match(ready).hasMatch(), qPrintable(ready));
    }

    // Checks fail for a few seconds, all since the same moment, the first failure's.
    QTRY_VERIFY(m_notify->checkStatuses(from).filter(failingStatus).size() >= 1);
    const QDateTime failuresSeen = QDateTime::currentDateTime();
    QTest::qWait(2000);
    const QStringList failing = m_notify->checkStatuses(from).filter(failingStatus);
    QVERIFY2(failing.size() >= 3, qPrintable(failing.join(u'\n')));
    const QRegularExpressionMatch firstFailing = failingStatus.match(failing[0]);
    QVERIFY2(between(firstFailing.captured(1), faultMade, failuresSeen), qPrintable(failing[0]));
    QVERIFY2(QRegularExpression(failure).match(firstFailing.captured(2)).hasMatch(), qPrintable(failing[0]));
    for (const QString& status : failing)
        QVERIFY2(status.startsWith(QStringLiteral("Failing since ") + firstFailing.captured(1) + u':'),
                 qPrintable(status));

    const QDateTime mended = QDateTime::currentDateTime();
    const qsizetype beforeMending = m_notify->messages().size();
    if (serverStops) {
        TestServer::resume();
    } else {
        m_runs->writeIni({TestServer::info().password, QStringLiteral("200")});
        service.signal(SIGHUP);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_notify->checkStatuses(beforeMending).filter(checkedStatus).isEmpty(), 15000);
    const QString working = m_notify->checkStatuses(beforeMending).filter(checkedStatus).first();
    QVERIFY2(between(checkedStatus.match(working).captured(1), mended, QDateTime::currentDateTime()),
             qPrintable(working));
    // Once they work again, no check says it fails.
    const QStringList afterwards = m_notify->checkStatuses(beforeMending);
    QVERIFY2(afterwards.mid(afterwards.indexOf(working)).filter(failingStatus).isEmpty(),
             qPrintable(afterwards.join(u'\n')));

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(mesaRows(), restaurantAfter);
}

void VortandNotifyTest::sighupReloadsThenReady_data()
{
    QTest::addColumn<QString>("change"); // "interval", "password" or "removed"
    QTest::addColumn<QString>("ready");  // what the ready message's status line says

    QTest::newRow("a new interval") << "interval" << checkedStatus.pattern();
    // The new settings apply once the connection test with them has run: ready says how it went.
    QTest::newRow("a password the server refuses") << "password" << failingStatus.pattern();
    // The running settings stay, and the service is ready with them.
    QTest::newRow("the file removed") << "removed" << checkedStatus.pattern();
}

void VortandNotifyTest::sighupReloadsThenReady()
{
    QFETCH(QString, change);
    QFETCH(QString, ready);

    TestServer::exec(restaurant);
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("300")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(!m_notify->checkStatuses().isEmpty());

    if (change == QLatin1String("interval"))
        m_runs->writeIni({TestServer::info().password, QStringLiteral("150")});
    else if (change == QLatin1String("password"))
        m_runs->writeIni({ServiceRuns::wrongPassword, QStringLiteral("300")});
    else
        QVERIFY(QFile::remove(m_runs->dir().filePath(QStringLiteral("vortan.ini"))));
    const qsizetype before = m_notify->messages().size();
    service.signal(SIGHUP);

    QTRY_VERIFY(!m_notify->withLine(QStringLiteral("READY=1"), before).isEmpty());
    // A check's status may come before the reload begins; none comes between reloading and ready.
    QList<Message> after = m_notify->messages().mid(before);
    while (!after.isEmpty() && after.first().lines.size() == 1 &&
           after.first().lines[0].startsWith(QLatin1String("STATUS=")))
        after.removeFirst();
    QVERIFY2(after.size() >= 2, qPrintable(NotifySocket::text(m_notify->messages().mid(before))));
    QCOMPARE(after[0].lines.value(0), QStringLiteral("RELOADING=1"));
    QCOMPARE(after[1].lines.value(0), QStringLiteral("READY=1"));
    const QString status = after[1].value(QStringLiteral("STATUS"));
    QVERIFY2(QRegularExpression(ready).match(status).hasMatch(), qPrintable(status));

    // The checks go on after the reload.
    const qsizetype ready2 = m_notify->messages().size();
    QTRY_VERIFY(m_notify->checkStatuses(ready2).size() >= 2);
    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(m_notify->withLine(QStringLiteral("RELOADING=1")).size(), 1);
}

void VortandNotifyTest::sighupOnSystemdsCopyChangesNothing()
{
    // As the unit runs it: the settings are systemd's copy in CREDENTIALS_DIRECTORY, made when the service
    // started; the messages name the file it was copied from.
    const QString source = QStringLiteral("/etc/vortan/bar.ini");
    QProcessEnvironment environment = m_notify->environment();
    environment.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), m_runs->dir().path());
    TestServer::exec(restaurant);
    VortandProcess& service = m_runs->startService({TestServer::info().password, QStringLiteral("300")},
                                                   {QStringLiteral("--config-name"), source}, environment);
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QVERIFY2(service.lines().value(0).endsWith(QStringLiteral("settings from ") + source + u'.'),
             qPrintable(service.allOutput()));
    QTRY_VERIFY(!m_notify->checkStatuses().isEmpty());

    // A change that a reload would apply: the checks would then fail.
    m_runs->writeIni({ServiceRuns::wrongPassword, QStringLiteral("300")});
    const qsizetype before = m_notify->messages().size();
    service.signal(SIGHUP);
    QTRY_COMPARE(service.linesMatching(QStringLiteral("SIGHUP")).size(), 1);
    const QString said = service.linesMatching(QStringLiteral("SIGHUP"))[0];
    QVERIFY2(said.contains(source) && said.contains(QLatin1String("restart")), qPrintable(said));

    QTRY_VERIFY(m_notify->checkStatuses(before).size() >= 2);
    for (const QString& status : m_notify->checkStatuses(before))
        QVERIFY2(checkedStatus.match(status).hasMatch(), qPrintable(status));
    QCOMPARE(m_notify->withLine(QStringLiteral("RELOADING=1")).size(), 0);
    QCOMPARE(m_notify->withLine(QStringLiteral("READY=1")).size(), 1);
    QVERIFY2(!service.allOutput().contains(m_runs->dir().path()), qPrintable(service.allOutput()));
    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

void VortandNotifyTest::stoppingWhenASignalEndsIt_data()
{
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void VortandNotifyTest::stoppingWhenASignalEndsIt()
{
    QFETCH(int, signal);

    TestServer::exec(restaurant);
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("200")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(!m_notify->checkStatuses().isEmpty());
    QVERIFY(m_notify->withLine(QStringLiteral("STOPPING=1")).isEmpty());

    QVERIFY(service.stop(signal));
    QCOMPARE(service.exitCode(), 0);
    // The last word, and said once.
    QTRY_VERIFY(!m_notify->withLine(QStringLiteral("STOPPING=1")).isEmpty());
    QCOMPARE(m_notify->messages().last().lines, QStringList{QStringLiteral("STOPPING=1")});
    QCOMPARE(m_notify->withLine(QStringLiteral("STOPPING=1")).size(), 1);
}

void VortandNotifyTest::noReadyWhenTheSettingsCannotBeUsed()
{
    // A service that never runs must not be taken for one that does: systemd sees it fail instead.
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("0")}, {}, m_notify->environment());
    QVERIFY(service.waitForExit());
    QCOMPARE(service.exitCode(), 78);
    // Whatever it sent is queued on the socket by the time it has ended.
    QCOMPARE(m_notify->messages().size(), 0);
}

void VortandNotifyTest::hostWithALoginShowsNowhere()
{
    // HOST written as a URL with the login in it. The password is one that no line and no status may show (the
    // check after every test).
    IniValues values{ServiceRuns::wrongPassword, QStringLiteral("200")};
    values.host =
        QStringLiteral("mysql://%1:%2@%3").arg(appUser(), ServiceRuns::wrongPassword, TestServer::info().host);
    VortandProcess& service = m_runs->startService(values, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(m_notify->checkStatuses().filter(failingStatus).size() >= 2);
    const QString status = m_notify->checkStatuses().filter(failingStatus).last();
    QVERIFY2(status.contains(QLatin1String("not a host name")), qPrintable(status));
    QVERIFY2(
        !service.linesMatching(QStringLiteral("started: database .* on \\(a HOST that is no host name\\)")).isEmpty(),
        qPrintable(service.allOutput()));

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

void VortandNotifyTest::slowCheckIsFollowedByAPause()
{
    TestServer::exec(restaurant);
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("300")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(!m_notify->checkStatuses().filter(checkedStatus).isEmpty());

    // Another session holds table 1's row for 1.5 s: the check that writes it back waits for it, five times its
    // interval.
    QProcess holder;
    holder.start(QStringLiteral("mariadb"), TestServer::adminClientArguments());
    QVERIFY(holder.waitForStarted());
    holder.write("begin; update mesa set status = status where codigo = 1; do sleep(1.5); commit;\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);

    // The check that waited ends as the lock goes, and says it in its status; the next one starts a full interval
    // later, not at once, so its status comes no sooner than that after.
    const auto checkMessages = [this] {
        QList<Message> checks;
        for (const Message& message : m_notify->messages()) {
            if (message.lines.size() == 1 && message.lines[0].startsWith(QLatin1String("STATUS=")))
                checks.append(message);
        }
        return checks;
    };
    const auto slowAt = [&] {
        const QList<Message> checks = checkMessages();
        for (qsizetype i = 0; i < checks.size(); ++i) {
            if (checks[i].value(QStringLiteral("STATUS")).contains(QLatin1String("longer than")))
                return i;
        }
        return qsizetype(-1);
    };
    QTRY_VERIFY_WITH_TIMEOUT(slowAt() >= 0 && checkMessages().size() > slowAt() + 1, 10000);
    const QList<Message> checks = checkMessages();
    const qint64 pause = checks[slowAt() + 1].receivedMs - checks[slowAt()].receivedMs;
    QVERIFY2(pause >= 250, qPrintable(QString::number(pause)));

    const QStringList slow = service.linesMatching(QStringLiteral("longer than the interval"));
    QCOMPARE(slow.size(), 1);
    const QRegularExpressionMatch took =
        QRegularExpression(QStringLiteral("took (\\d+) ms, longer than the interval of 300 ms")).match(slow[0]);
    QVERIFY2(took.hasMatch() && took.captured(1).toInt() >= 1000, qPrintable(slow[0]));
    QVERIFY(!m_notify->checkStatuses().filter(QStringLiteral("longer than the interval of 300 ms")).isEmpty());

    // The checks fit again: said once, and the status line no longer speaks of it.
    QTRY_COMPARE(service.linesMatching(QStringLiteral("fit their interval again")).size(), 1);
    const qsizetype fitting = m_notify->messages().size();
    QTRY_VERIFY(!m_notify->checkStatuses(fitting).filter(checkedStatus).isEmpty());
    QVERIFY(m_notify->checkStatuses(fitting).filter(QStringLiteral("longer than")).isEmpty());
    QCOMPARE(service.linesMatching(QStringLiteral("longer than the interval")).size(), 1);

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

void VortandNotifyTest::slowChecksAreSaidOnceEachTimeTheyTurnSlow()
{
    // parametros becomes a view that sleeps for its row as long as the table slowness says: half a second makes
    // every check outlast its interval.
    TestServer::exec(QStringLiteral("create table slowness (seconds decimal(3, 1)); insert into slowness values (0.5);"
                                    "rename table parametros to parametros_day;"
                                    "create view parametros as select databaseatendimento from parametros_day"
                                    " where sleep((select seconds from slowness)) = 0"));
    auto dropTheView = qScopeGuard([] {
        try {
            TestServer::exec(QStringLiteral("drop view if exists parametros;"
                                            "drop table if exists parametros_day, slowness"));
        } catch (const std::exception& error) {
            qCritical("cannot drop the slow parametros: %s", error.what());
        }
    });
    const auto slowFor = [](const char* seconds) {
        TestServer::exec(QStringLiteral("update slowness set seconds = %1").arg(QLatin1String(seconds)));
    };
    const auto slowStatuses = [this](qsizetype from) {
        return m_notify->checkStatuses(from).filter(QStringLiteral("longer than the interval of 300 ms")).size();
    };
    TestServer::exec(restaurant);
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("300")}, {}, m_notify->environment());
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));

    // Three slow checks in a row: the log says it once, when they turn slow.
    QTRY_VERIFY_WITH_TIMEOUT(slowStatuses(0) >= 3, 15000);
    QCOMPARE(service.linesMatching(QStringLiteral("longer than the interval")).size(), 1);

    // They fit again, then turn slow anew: said once more, and once only.
    slowFor("0");
    QTRY_COMPARE(service.linesMatching(QStringLiteral("fit their interval again")).size(), 1);
    const qsizetype fitting = m_notify->messages().size();
    QTRY_VERIFY(!m_notify->checkStatuses(fitting).filter(checkedStatus).isEmpty());
    slowFor("0.5");
    const qsizetype slowAgain = m_notify->messages().size();
    QTRY_VERIFY_WITH_TIMEOUT(slowStatuses(slowAgain) >= 3, 15000);
    QCOMPARE(service.linesMatching(QStringLiteral("longer than the interval")).size(), 2);
    QCOMPARE(service.linesMatching(QStringLiteral("fit their interval again")).size(), 1);

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
}

void VortandNotifyTest::withoutASocketToTell_data()
{
    QTest::addColumn<bool>("named"); // NOTIFY_SOCKET names a socket that is gone; otherwise it is unset
    QTest::addColumn<int>("warnings");

    // Started from a shell or by cron: nobody to tell, and nothing to say about it.
    QTest::newRow("no socket") << false << 0;
    // systemd would wait for a readiness that never comes: the log says why, once.
    QTest::newRow("socket gone") << true << 1;
}

void VortandNotifyTest::withoutASocketToTell()
{
    QFETCH(bool, named);
    QFETCH(int, warnings);

    TestServer::exec(restaurant);
    const Sent log{{refusal}};
    QProcessEnvironment environment = m_notify->environment();
    if (named)
        environment.insert(QStringLiteral("NOTIFY_SOCKET"), m_runs->dir().filePath(QStringLiteral("gone")));
    else
        environment.remove(QStringLiteral("NOTIFY_SOCKET"));
    VortandProcess& service =
        m_runs->startService({TestServer::info().password, QStringLiteral("100")}, {}, environment);
    QVERIFY2(service.isRunning(), qPrintable(service.allOutput()));
    QTRY_VERIFY(log.tableReads() >= 4);

    QVERIFY(service.stop());
    QCOMPARE(service.exitCode(), 0);
    QCOMPARE(service.linesMatching(QStringLiteral("NOTIFY_SOCKET")).size(), warnings);
    // Only the start, the connection test and the stop.
    QCOMPARE(service.linesBesidesThePace().size(), 3 + warnings);
    QCOMPARE(m_notify->messages().size(), 0);
    QCOMPARE(mesaRows(), restaurantAfter);
}

QTEST_GUILESS_MAIN(VortandNotifyTest)
#include "tst_vortandnotify.moc"
