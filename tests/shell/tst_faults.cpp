#include "shell/MainWindow.h"

#include "LetterChanges.h"
#include "TestHelpers.h"
#include "TestServer.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

// The main window offscreen against a server that misbehaves: unreachable, refusing the login, stopped in the
// middle of a run, slow, or set to another SQL mode. Every test ends with the stored letters checked and with the
// server's own record of every letter it changed.
namespace {

// A log entry with the user of the connection that logged it.
struct Attributed
{
    QString user;
    QString command;
    QString argument;
};

QList<Attributed> attributed(const GeneralLog& log)
{
    QHash<qint64, QString> users;
    QList<Attributed> result;
    for (const GeneralLog::Entry& entry : log.entries()) {
        // A restarted server hands out ids from 1 again; a refused login logs a second Connect without a user.
        if (entry.command == QLatin1String("Connect"))
            users[entry.connection] =
                entry.argument.contains(QLatin1Char('@')) && !entry.argument.startsWith(QLatin1String("Access"))
                    ? entry.argument.section(QLatin1Char('@'), 0, 0)
                    : QString();
        result.append({users.value(entry.connection), entry.command, entry.argument});
    }
    return result;
}

// The administrator running a script on a session of its own, beside the window's ticks.
std::future<void> startAdminScript(const QString& sql)
{
    return std::async(std::launch::async, [sql] { TestServer::exec(sql); });
}

QLabel* statusLine(MainWindow& window)
{
    return child<QLabel>(window, "Label7");
}

// What the user can see, in order: "check" as each check begins (the grid stops taking input), and "drawn: TEXT"
// as each message box on the screen paints its text for the first time.
class ScreenRecord : public QObject
{
public:
    explicit ScreenRecord(QWidget* grid) : m_grid(grid) { QCoreApplication::instance()->installEventFilter(this); }
    ~ScreenRecord() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_grid && event->type() == QEvent::EnabledChange && !m_grid->isEnabled())
            seen.append(QStringLiteral("check"));
        auto* label = qobject_cast<QLabel*>(watched);
        if (event->type() == QEvent::Paint && label != nullptr && !label->text().isEmpty() &&
            qobject_cast<QMessageBox*>(label->window()) != nullptr && !m_drawn.contains(label)) {
            m_drawn.append(label);
            seen.append(QStringLiteral("drawn: ") + label->text());
        }
        return false;
    }

private:
    QWidget* m_grid;
    QList<QObject*> m_drawn;
};

} // namespace

class FaultsTest : public WindowFixture
{
    Q_OBJECT

public:
    FaultsTest() : WindowFixture([] { createRestaurantSchema(); }) {}

private slots:

    void serverUnreachableFromTheStart_data();
    void serverUnreachableFromTheStart();
    void serverStopsDuringTheRun();
    void reportIsOnScreenBeforeTheNextCheck_data();
    void reportIsOnScreenBeforeTheNextCheck();
    void slowServerDoesNotPileUpTicks();
    void ansiQuotesOnTheServer();
};

void FaultsTest::serverUnreachableFromTheStart_data()
{
    QTest::addColumn<bool>("serverDown"); // otherwise the settings carry a password the server refuses
    QTest::addColumn<QString>("reason");  // in every report

    QTest::newRow("server down") << true << "Can't connect to server on '127.0.0.1'";
    QTest::newRow("wrong password") << false << "Access denied for user";
}

void FaultsTest::serverUnreachableFromTheStart()
{
    QFETCH(bool, serverDown);
    QFETCH(QString, reason);

    seedRestaurant();
    const TestServer::Info& server = TestServer::info();
    const QString password = serverDown ? server.password : QStringLiteral("not-the-password");
    const QString alterUser = QStringLiteral("alter user '%1'@'%' identified by '%2'");
    auto restorePassword = qScopeGuard([&] {
        try {
            if (!serverDown)
                TestServer::exec(alterUser.arg(server.user, server.password));
        } catch (const std::exception& error) {
            qCritical("cannot give the program's user its password back: %s", error.what());
        }
    });
    std::optional<ServerResumer> resumer;
    if (serverDown) {
        resumer.emplace();
        TestServer::stop();
    }
    Sent failing{{changeTrigger}};
    // Far apart enough that no tick falls due while the one before still waits for its refusal.
    auto window = windowOnServer(password, QStringLiteral("300"));
    QSignalSpy ticks(window->findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout);
    window->show();

    // The connection test speaks once; the monitoring starts all the same.
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::Message);
    QCOMPARE(m_dialogs[0].text, Shown::connectionTestFailed);
    QVERIFY(timerRunning(*window));

    // Every failing tick reports, each report closed before the next one opens.
    QTRY_VERIFY(reports() >= 3);
    QCoreApplication::sendPostedEvents();
    const int reported = reports();
    QCOMPARE(reported, int(ticks.size()));
    QCOMPARE(m_maxOpen, 1);
    for (const DialogRequest& request : m_dialogs.mid(1)) {
        QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
        QVERIFY2(request.text.startsWith(QLatin1String("SQL Error: ")) && request.text.contains(reason),
                 qPrintable(request.text));
    }
    if (!serverDown) {
        // The server saw every attempt: the connection test's and one per tick, and nothing else.
        QCOMPARE(failing.refusedLogins(), reported + 1);
        QCOMPARE(failing.connects(), 0);
    }

    // The server comes back: the next tick connects and works, and no more reports come.
    Sent working{{changeTrigger}};
    if (serverDown)
        TestServer::resume();
    else
        TestServer::exec(alterUser.arg(server.user, password));
    QTRY_VERIFY(working.tableReads() >= 3);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports(), reported);
    QCOMPARE(messages(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^MESAS ATUALIZADAS! Ultima verificação: \\d\\d:\\d\\d:\\d\\d$"))
                 .match(statusLine(*window)->text())
                 .hasMatch(),
             qPrintable(statusLine(*window)->text()));
    QCOMPARE(working.connects(), 1);
    QCOMPARE(working.all().mid(0, 7), QStringList({isolation, workingDate, tableList()}) + restaurantWrites);
    window.reset();

    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(letterChanges(), restaurantChanges());
}

void FaultsTest::serverStopsDuringTheRun()
{
    seedRestaurant();
    Sent before{{changeTrigger}};
    auto window = windowOnServer(QStringLiteral("50"));
    QSignalSpy ticks(window->findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout);
    window->show();
    QTRY_VERIFY(before.tableReads() >= 3);
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(before.connects(), 2); // the connection test's and the ticks' one link

    // The user leaves the first report open while the ticks go on failing; later ones are closed at once.
    bool firstClosed = false;
    int reportsWhileOpen = 0;
    qsizetype ticksWhileOpen = 0;
    m_onDialog = [&](const DialogRequest&) {
        if (m_open > 1) {
            ++reportsWhileOpen;
            return;
        }
        if (firstClosed)
            return;
        const qsizetype openedAt = ticks.size();
        QTRY_VERIFY(ticks.size() >= openedAt + 5);
        ticksWhileOpen = ticks.size() - openedAt;
        firstClosed = true;
    };
    ServerResumer resumer;
    TestServer::stop();
    QTRY_VERIFY(firstClosed);
    QCOMPARE(reportsWhileOpen, 0);
    QVERIFY(ticksWhileOpen >= 5);
    // Once it is closed, the next failing tick reports again.
    QTRY_VERIFY(reports() >= 2);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_maxOpen, 1);
    for (const DialogRequest& request : std::as_const(m_dialogs)) {
        QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
        QVERIFY2(request.text.startsWith(QLatin1String("SQL Error: ")), qPrintable(request.text));
    }
    // A failed tick leaves the grid as usable as a good one: between the failing ticks it takes input.
    QVERIFY(child<QTableView>(*window, "DBGrid1")->isEnabled());

    // Back with table 1 given an "X" item as well, before any tick can run: its next decision is 'P'.
    const int reported = reports();
    Sent after{{changeTrigger}};
    statusLine(*window)->setText(QStringLiteral("marker"));
    TestServer::resume();
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '%1')").arg(day));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(Shown::checkedPrefix));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports(), reported);

    // The first tick after the restart connected anew, the isolation level first, and decided on what it read.
    QCOMPARE(after.connects(), 1);
    QCOMPARE(after.all().mid(0, 7), (QStringList{isolation, workingDate, tableList(), update(1, u'P'), update(2, u'F'),
                                                 update(3, u'B'), update(5, u'C')}));
    window.reset();

    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}}));
    QCOMPARE(letterChanges(), restaurantChanges() + QList<QStringList>({{"1", "C", "P", appUser()}}));
}

void FaultsTest::reportIsOnScreenBeforeTheNextCheck_data()
{
    QTest::addColumn<bool>("hang"); // the server stops answering; otherwise it stops and refuses connections
    QTest::addColumn<QString>("timer");

    QTest::newRow("hung server, interval shorter than the hang") << true << "100";
    // Each check fails at once, and the next is due as soon as it has.
    QTest::newRow("connection refused, shortest interval") << false << "1";
}

void FaultsTest::reportIsOnScreenBeforeTheNextCheck()
{
    QFETCH(bool, hang);
    QFETCH(QString, timer);

    seedRestaurant();
    // Short time-outs stand in for the program's 10 s and 60 s; the interval is far shorter than a hang.
    m_timeouts = {1, 2, 2};
    m_onScreen = true;
    auto window = windowOnServer(timer);
    window->show();
    QTRY_VERIFY(statusLine(*window)->text().startsWith(Shown::checkedPrefix));

    // The user reads each report for half a second, then presses Enter.
    QPointer<QMessageBox> firstBox;
    bool firstClosed = false;
    QElapsedTimer open;
    QTimer user;
    user.setInterval(20);
    connect(&user, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        if (box != firstBox && firstBox.isNull() && !firstClosed) {
            firstBox = box;
            open.start();
        }
        if (box == firstBox && open.elapsed() < 500)
            return;
        firstClosed = firstClosed || box == firstBox;
        QTest::keyClick(box, Qt::Key_Return);
    });
    user.start();

    ScreenRecord screen(child<QTableView>(*window, "DBGrid1"));
    std::optional<ServerResumer> resumer;
    auto thaw = qScopeGuard([&] {
        try {
            if (hang)
                TestServer::thaw();
        } catch (const std::exception& error) {
            qCritical("cannot let the test server go on: %s", error.what());
        }
    });
    if (hang) {
        TestServer::freeze();
    } else {
        resumer.emplace();
        TestServer::stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(firstClosed, 20000);
    const QByteArray order = screen.seen.mid(0, 6).join(u'|').toUtf8();

    // The check that failed, then its report on the screen: no check began before the user could read why.
    QVERIFY2(screen.seen.size() >= 2, order);
    QCOMPARE(screen.seen[0], QStringLiteral("check"));
    QVERIFY2(screen.seen[1].startsWith(QLatin1String("drawn: SQL Error: ")), order);
    // The checks went on behind the report.
    QVERIFY2(screen.seen.count(QStringLiteral("check")) >= 2, order);
    QCOMPARE(m_dialogs.first().kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(m_dialogs.first().text, screen.seen[1].mid(int(qstrlen("drawn: "))));

    // Back, with table 1 given an "X" item: the next good check is applied.
    thaw.dismiss();
    if (hang)
        TestServer::thaw();
    else
        resumer.reset();
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '%1')").arg(day));
    statusLine(*window)->setText(QStringLiteral("marker"));
    QTRY_VERIFY_WITH_TIMEOUT(statusLine(*window)->text().startsWith(Shown::checkedPrefix), 20000);
    child<QPushButton>(*window, "Button2")->click();
    user.stop();
    window.reset();
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}}));
}

void FaultsTest::slowServerDoesNotPileUpTicks()
{
    seedRestaurant();
    // From before the program logs in, so that its statements are known as its own.
    const GeneralLog log;
    auto window = windowOnServer(QStringLiteral("50"));
    window->show();
    QTRY_VERIFY(statusLine(*window)->text().startsWith(Shown::checkedPrefix));
    QCOMPARE(mesaRows(), restaurantAfter);

    // An administrator holds mesa for the time of many intervals and sets table 1 back to 'L' meanwhile.
    const QString lockStatement = QStringLiteral("LOCK TABLES mesa WRITE");
    const QString unlockStatement = QStringLiteral("UNLOCK TABLES");
    std::future<void> admin = startAdminScript(
        lockStatement + QStringLiteral(";\nUPDATE mesa SET status = 'L' WHERE codigo = 1;\nSELECT SLEEP(1.5);\n") +
        unlockStatement + u';');
    QTRY_VERIFY_WITH_TIMEOUT(admin.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    try {
        admin.get();
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }

    // Monitoring goes on once the lock is gone.
    statusLine(*window)->setText(QStringLiteral("marker"));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(Shown::checkedPrefix));
    const QList<Attributed> entries = attributed(log);
    const auto isAdmin = [&](const Attributed& entry, const QString& statement) {
        return entry.user == adminUser() && entry.command == QLatin1String("Query") && entry.argument == statement;
    };
    const auto locked = std::find_if(entries.begin(), entries.end(),
                                     [&](const Attributed& entry) { return isAdmin(entry, lockStatement); });
    const auto unlocked =
        std::find_if(locked, entries.end(), [&](const Attributed& entry) { return isAdmin(entry, unlockStatement); });
    QVERIFY(unlocked != entries.end());
    const auto byProgram = [](const Attributed& entry) {
        return entry.user == appUser() && entry.command == QLatin1String("Query") && entry.argument != changeTrigger;
    };
    const auto tableRead = [&](const Attributed& entry) { return byProgram(entry) && entry.argument == tableList(); };
    // The lock caught the program in the middle of something, and the ticks that fell due while it waited
    // neither ran nested nor queued up: at most the blocked one and one right after it entered.
    QVERIFY(std::count_if(locked, unlocked, byProgram) >= 1);
    const auto readsWhileLocked = std::count_if(locked, unlocked, tableRead);
    QVERIFY2(readsWhileLocked <= 2, qPrintable(QString::number(readsWhileLocked)));
    QVERIFY(std::count_if(unlocked, entries.end(), tableRead) >= 1);
    QVERIFY(m_dialogs.isEmpty());
    window.reset();

    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(letterChanges(),
             restaurantChanges() + QList<QStringList>({{"1", "C", "L", adminUser()}, {"1", "L", "C", appUser()}}));
}

void FaultsTest::ansiQuotesOnTheServer()
{
    seedRestaurant();
    const QString oldMode = TestServer::exec(QStringLiteral("select @@global.sql_mode")).value(0).value(0);
    QVERIFY(!oldMode.contains(QLatin1String("ANSI_QUOTES")));
    bool restored = false;
    const auto restoreMode = [&] {
        if (!restored)
            TestServer::exec(QStringLiteral("set global sql_mode = '%1'").arg(oldMode));
        restored = true;
    };
    auto guard = qScopeGuard([&] {
        try {
            restoreMode();
        } catch (const std::exception& error) {
            qCritical("cannot set the server's SQL mode back: %s", error.what());
        }
    });
    TestServer::exec(QStringLiteral("set global sql_mode = concat(@@global.sql_mode, ',ANSI_QUOTES')"));

    Sent sent{{changeTrigger}};
    auto window = windowOnServer(QStringLiteral("50"));
    window->show();
    QVERIFY(m_dialogs.isEmpty());

    // The table list's "A" and "X" read as column names: every tick fails with the server's message and
    // writes nothing.
    const auto checkFailing = [&] {
        QCOMPARE(m_maxOpen, 1);
        for (const DialogRequest& request : std::as_const(m_dialogs)) {
            QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
            QVERIFY2(request.text.startsWith(QLatin1String("SQL Error: Unknown column 'A' in ")),
                     qPrintable(request.text));
        }
        const QStringList queries = sent.all();
        QVERIFY(std::none_of(queries.begin(), queries.end(),
                             [](const QString& query) { return query.startsWith(QLatin1String("update")); }));
        QCOMPARE(mesaRows(), restaurantBefore);
        QVERIFY(letterChanges().isEmpty());
    };
    QTRY_VERIFY(reports() >= 3);
    QCoreApplication::sendPostedEvents();
    checkFailing();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sent.connects(), 2); // the connection test's and the ticks' one link

    // Set back, the mode reaches new sessions only: the program's link keeps the one it started with and
    // keeps failing, since a failing statement does not end the link.
    restoreMode();
    const int reportedBefore = reports();
    QTRY_VERIFY(reports() >= reportedBefore + 3);
    QCoreApplication::sendPostedEvents();
    checkFailing();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sent.connects(), 2);
    const int reportedAfterRestore = reports();

    // Once the link is cut, as an administrator would kill it (the ticks' link is the program's last login), the
    // program connects anew at the next tick, without a report, and the monitoring works.
    const QList<GeneralLog::Entry> entries = sent.log().entries();
    const auto login = std::find_if(entries.rbegin(), entries.rend(), [](const GeneralLog::Entry& entry) {
        return entry.command == QLatin1String("Connect") && entry.argument.startsWith(appUser() + u'@');
    });
    QVERIFY(login != entries.rend());
    TestServer::exec(QStringLiteral("kill connection %1").arg(login->connection));
    // KILL returns before the server has ended the session; a tick that came in the meantime would find its
    // statement interrupted on a link still up. No tick runs while this waits: the window's thread is here.
    const QString stillThere = QStringLiteral("select count(*) from information_schema.processlist where id = %1");
    QElapsedTimer ending;
    ending.start();
    while (TestServer::exec(stillThere.arg(login->connection)).value(0).value(0) != QLatin1String("0"))
        QVERIFY2(ending.elapsed() < 10000, "the killed session does not end");
    QVERIFY(!statusLine(*window)->text().startsWith(Shown::checkedPrefix));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(Shown::checkedPrefix));
    QCoreApplication::sendPostedEvents();
    // The reconnect reports nothing. Under wine a report of the old link's failure may still arrive in between,
    // from a tick of before the kill; nothing else may.
    for (const DialogRequest& request : m_dialogs.mid(reportedAfterRestore))
        QVERIFY2(request.text.startsWith(QLatin1String("SQL Error: Unknown column 'A' in ")), qPrintable(request.text));
    const int reported = reports();
    const qsizetype reads = sent.tableReads();
    QTRY_VERIFY(sent.tableReads() >= reads + 2);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports(), reported);
    QCOMPARE(m_maxOpen, 1);
    QCOMPARE(sent.connects(), 3);
    window.reset();

    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(letterChanges(), restaurantChanges());
}

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
