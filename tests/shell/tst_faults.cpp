#include "db/Connection.h"
#include "monitor/Settings.h"
#include "shell/Dialogs.h"
#include "shell/TableListModel.h"
#include "shell/Telavortan.h"

#include "TestHelpers.h"
#include "TestServer.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

// The main window offscreen against a server that misbehaves: unreachable, refusing the login, stopped in the
// middle of a run, slow, changed under a tick, set to another SQL mode, or full of odd data. Every test ends
// with the stored letters checked and with the server's own record of every letter it changed, so a write the
// rule does not decide, or one that went missing, shows.
namespace {

const QString day = QStringLiteral("2026-03-14");
const QString workingDate = QStringLiteral("select databaseatendimento from parametros");
const QString isolation = QString::fromLatin1(Connection::isolationStatement);

// Every update that matches a row of mesa leaves a line here, even one that stores the letter the row already
// had: the record of what the server actually changed, and who asked for it.
const QString changeTrigger =
    QStringLiteral("insert into letter_changes (codigo, old_status, new_status, who)"
                   " values (new.codigo, old.status, new.status, substring_index(user(), '@', 1))");

const QString& appUser()
{
    return TestServer::info().user;
}

const QString& adminUser()
{
    return TestServer::info().adminUser;
}

// The table list as the server receives it for the test's working day.
QString tableList()
{
    return tableListAsSent(day);
}

// The general log shows each statement of the script without its ";".
QString update(qint64 mesa, QChar letter)
{
    return QStringLiteral("update mesa set status = '%1' where codigo = %2 and status <> '%1'").arg(letter).arg(mesa);
}

QList<QStringList> mesaRows()
{
    return TestServer::select(QStringLiteral("select codigo, status from mesa order by codigo"));
}

// codigo, old letter, new letter, user: in the order the server made the changes.
QList<QStringList> letterChanges()
{
    return TestServer::select(
        QStringLiteral("select codigo, old_status, new_status, who from letter_changes order by id"));
}

// The restaurant most tests run on. On the day, table 1 has an "A" item, table 2 an "X" item, table 3 both,
// table 5 an "A" item; table 4's item is from the day before.
void seedRestaurant()
{
    TestServer::exec(QStringLiteral("insert into mesa values (1, 'L'), (2, 'L'), (3, 'B'), (4, 'S'), (5, 'P');"
                                    "insert into items_atendimento (mesa, status, data) values"
                                    " (1, 'A', '%1'), (2, 'X', '%1'), (3, 'A', '%1'), (3, 'X', '%1'), (5, 'A', '%1'),"
                                    " (4, 'A', '2026-03-13')")
                         .arg(day));
}

const QList<QStringList> restaurantBefore{{"1", "L"}, {"2", "L"}, {"3", "B"}, {"4", "S"}, {"5", "P"}};
// What the rule makes of it: 'B' stays 'B' whatever the items, 'S' without items gets no decision.
const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}};

// The statements of every tick on the restaurant, settled or not: table 4 has none.
QStringList restaurantWrites()
{
    return {update(1, u'C'), update(2, u'F'), update(3, u'B'), update(5, u'C')};
}

// The changes the first tick on the restaurant makes; later ticks change nothing.
QList<QStringList> restaurantChanges()
{
    return {{"1", "L", "C", appUser()}, {"2", "L", "F", appUser()}, {"5", "P", "C", appUser()}};
}

// What the program sent, from the general log since the object was made, without the trigger's own statement
// (the server logs it under the connection that fired it).
class Sent
{
public:
    QStringList all() const
    {
        QStringList queries = m_log.queriesOf(appUser());
        queries.removeAll(changeTrigger);
        return queries;
    }
    int connects() const { return m_log.connectsOf(appUser()) - refusedLogins(); }
    qsizetype tableReads() const { return all().count(tableList()); }
    int refusedLogins() const
    {
        const QString refusal = QStringLiteral("Access denied for user '%1'@").arg(appUser());
        const QList<GeneralLog::Entry> entries = m_log.entries();
        return int(std::count_if(entries.begin(), entries.end(), [&](const GeneralLog::Entry& entry) {
            return entry.command == QLatin1String("Connect") && entry.argument.startsWith(refusal);
        }));
    }
    const GeneralLog& log() const { return m_log; }

private:
    GeneralLog m_log;
};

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

// The mariadb client as the administrator, running a script in the background.
void startAdminClient(QProcess& client, const QString& sql)
{
    client.setProcessChannelMode(QProcess::SeparateChannels);
    client.start(QStringLiteral("mariadb"), TestServer::adminClientArguments());
    if (client.waitForStarted()) {
        client.write(sql.toUtf8());
        client.closeWriteChannel();
    }
}

} // namespace

class FaultsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void serverUnreachableFromTheStart_data();
    void serverUnreachableFromTheStart();
    void serverStopsDuringTheRun();
    void slowServerDoesNotPileUpTicks();
    void tableChangesBetweenReadAndWrite_data();
    void tableChangesBetweenReadAndWrite();
    void ansiQuotesOnTheServer();
    void oddLetters_data();
    void oddLetters();
    void extremeTableNumbers();
    void tenThousandTablesInOneTick();

private:
    void writeSettings(const QString& password, const QString& timer);
    std::unique_ptr<TForm_telavortan> makeWindow(const QString& password, const QString& timer);
    template <typename T> static T* child(TForm_telavortan& window, const char* name)
    {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    static QLabel* statusLine(TForm_telavortan& window) { return child<QLabel>(window, "Label7"); }
    static QAbstractItemModel* grid(TForm_telavortan& window) { return child<QTableView>(window, "DBGrid1")->model(); }
    int reports() const;
    int messages() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<DialogRequest> m_dialogs;
    std::function<void(const DialogRequest&)> m_onDialog;
    int m_open = 0;    // dialogs open right now
    int m_maxOpen = 0; // the most ever open at once
};

void FaultsTest::initTestCase()
{
    QApplication::setApplicationName(Dialogs::applicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    Dialogs::setHandler([this](const DialogRequest& request) {
        m_dialogs.append(request);
        ++m_open;
        m_maxOpen = std::max(m_maxOpen, m_open);
        if (m_onDialog)
            m_onDialog(request);
        --m_open;
    });
    try {
        QCOMPARE(TestServer::select(QStringLiteral("select 1")), QList<QStringList>{{QStringLiteral("1")}});
    } catch (const std::exception& error) {
        QFAIL(error.what());
    }
}

void FaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs.clear();
    m_onDialog = nullptr;
    m_open = 0;
    m_maxOpen = 0;
    TestServer::exec(
        QStringLiteral("drop table if exists items_atendimento, mesa, parametros, letter_changes, expected;"
                       "create table parametros (databaseatendimento date);"
                       "create table mesa (codigo int primary key, status char(1));"
                       "create table items_atendimento (codigo int auto_increment primary key, mesa int,"
                       " status char(1), data date, key (mesa, data, status));"
                       "create table letter_changes (id int auto_increment primary key, codigo int,"
                       " old_status varchar(4) character set utf8mb4,"
                       " new_status varchar(4) character set utf8mb4, who varchar(80));"
                       "create trigger mesa_letter_changes after update on mesa for each row ") +
        changeTrigger + QStringLiteral(";insert into parametros values ('%1');").arg(day));
}

void FaultsTest::cleanup()
{
    m_onDialog = nullptr;
    m_dir.reset();
}

void FaultsTest::writeSettings(const QString& password, const QString& timer)
{
    const TestServer::Info& server = TestServer::info();
    QFile file(settingsFilePath(m_dir->path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=%6\n")
                   .arg(server.database, server.host, server.user, password, QString::number(server.port), timer)
                   .toUtf8());
}

std::unique_ptr<TForm_telavortan> FaultsTest::makeWindow(const QString& password, const QString& timer)
{
    writeSettings(password, timer);
    return std::make_unique<TForm_telavortan>(m_dir->path());
}

int FaultsTest::reports() const
{
    return int(std::count_if(m_dialogs.begin(), m_dialogs.end(), [](const DialogRequest& request) {
        return request.kind == DialogRequest::Kind::ErrorReport;
    }));
}

int FaultsTest::messages() const
{
    return int(std::count_if(m_dialogs.begin(), m_dialogs.end(), [](const DialogRequest& request) {
        return request.kind == DialogRequest::Kind::Message;
    }));
}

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
    Sent failing;
    auto window = makeWindow(password, QStringLiteral("50"));
    QSignalSpy ticks(window->findChild<QTimer*>(QStringLiteral("Timer1")), &QTimer::timeout);
    window->show();

    // The connection test speaks once; the monitoring starts all the same.
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::Message);
    QCOMPARE(m_dialogs[0].text, TForm_telavortan::connectionTestFailed);
    QVERIFY(window->isTimerEnabled());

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
    Sent working;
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
    QCOMPARE(working.all().mid(0, 7), QStringList({isolation, workingDate, tableList()}) + restaurantWrites());
    window.reset();

    QCOMPARE(mesaRows(), restaurantAfter);
    QCOMPARE(letterChanges(), restaurantChanges());
}

void FaultsTest::serverStopsDuringTheRun()
{
    seedRestaurant();
    Sent before;
    auto window = makeWindow(TestServer::info().password, QStringLiteral("50"));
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

    // Back with table 1 given an "X" item as well, before any tick can run: its next decision is 'P'.
    const int reported = reports();
    Sent after;
    statusLine(*window)->setText(QStringLiteral("marker"));
    TestServer::resume();
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '%1')").arg(day));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(TForm_telavortan::checkedPrefix));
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

void FaultsTest::slowServerDoesNotPileUpTicks()
{
    seedRestaurant();
    // From before the program logs in, so that its statements are known as its own.
    const GeneralLog log;
    auto window = makeWindow(TestServer::info().password, QStringLiteral("50"));
    window->show();
    QTRY_VERIFY(statusLine(*window)->text().startsWith(TForm_telavortan::checkedPrefix));
    QCOMPARE(mesaRows(), restaurantAfter);

    // An administrator holds mesa for the time of many intervals and sets table 1 back to 'L' meanwhile.
    const QString lockStatement = QStringLiteral("LOCK TABLES mesa WRITE");
    const QString unlockStatement = QStringLiteral("UNLOCK TABLES");
    QProcess admin;
    startAdminClient(admin, lockStatement +
                                QStringLiteral(";\nUPDATE mesa SET status = 'L' WHERE codigo = 1;\n"
                                               "SELECT SLEEP(1.5);\n") +
                                unlockStatement + u';');
    QVERIFY2(admin.state() != QProcess::NotRunning, "cannot run the mariadb client");
    QTRY_VERIFY_WITH_TIMEOUT(admin.state() == QProcess::NotRunning, 30000);
    QVERIFY2(admin.exitStatus() == QProcess::NormalExit && admin.exitCode() == 0,
             admin.readAllStandardError().constData());

    // Monitoring goes on once the lock is gone.
    statusLine(*window)->setText(QStringLiteral("marker"));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(TForm_telavortan::checkedPrefix));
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

void FaultsTest::tableChangesBetweenReadAndWrite_data()
{
    QTest::addColumn<QString>("meanwhile"); // what another session does to table 1, decided 'C'
    QTest::addColumn<QList<QStringList>>("letters");
    QTest::addColumn<QList<QStringList>>("changes");
    QTest::addColumn<QStringList>("nextTickWrites");

    const QString app = TestServer::info().user;
    const QString admin = TestServer::info().adminUser;
    const QList<QStringList> others{{"2", "L", "F", app}, {"5", "P", "C", app}};

    // The guard on the stored letter makes the tick's statement match nothing.
    QTest::newRow("sets the decided letter")
        << "update mesa set status = 'C' where codigo = 1" << restaurantAfter
        << QList<QStringList>{{"1", "L", "C", admin}} + others << restaurantWrites();
    // The guard only skips an equal letter: the tick writes what it decided on the rows it read, over the
    // other session's letter.
    QTest::newRow("sets another letter") << "update mesa set status = 'B' where codigo = 1" << restaurantAfter
                                         << QList<QStringList>{{"1", "L", "B", admin}, {"1", "B", "C", app}} + others
                                         << restaurantWrites();
    // The update finds no row and brings none back.
    QTest::newRow("deletes the table") << "delete from mesa where codigo = 1" << restaurantAfter.mid(1) << others
                                       << restaurantWrites().mid(1);
}

void FaultsTest::tableChangesBetweenReadAndWrite()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<QStringList>, letters);
    QFETCH(QList<QStringList>, changes);
    QFETCH(QStringList, nextTickWrites);

    seedRestaurant();
    // Ticks by hand, so that the change lands in the first one.
    bool done = false;
    QString failure;
    auto window = makeWindow(TestServer::info().password, QStringLiteral("0"));
    window->show();
    QVERIFY(m_dialogs.isEmpty());
    auto* model = qobject_cast<TableListModel*>(grid(*window));
    QVERIFY(model != nullptr);

    // The grid takes input again after the walk, just before the decisions go out: the other session acts there.
    connect(model, &TableListModel::controlsEnabledChanged, window.get(), [&](bool enabled) {
        if (!enabled || done)
            return;
        done = true;
        try {
            TestServer::exec(meanwhile);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
    });
    Sent sent;
    window->Timer1Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(done);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(m_dialogs.isEmpty());
    // The tick decided on table 1 as it read it, and sent that.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("L"));
    QCOMPARE(sent.all(), QStringList({isolation, workingDate, tableList()}) + restaurantWrites());
    QCOMPARE(mesaRows(), letters);
    QCOMPARE(letterChanges(), changes);

    // The next tick reads the tables as they now are and changes nothing.
    const qsizetype firstTick = sent.all().size();
    window->Timer1Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.all().mid(firstTick), QStringList({workingDate, tableList()}) + nextTickWrites);
    QCOMPARE(model->rowCount(), letters.size());
    QCOMPARE(mesaRows(), letters);
    QCOMPARE(letterChanges(), changes);
}

void FaultsTest::ansiQuotesOnTheServer()
{
    seedRestaurant();
    const QString oldMode = TestServer::select(QStringLiteral("select @@global.sql_mode")).value(0).value(0);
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

    Sent sent;
    auto window = makeWindow(TestServer::info().password, QStringLiteral("50"));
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
    QVERIFY(!statusLine(*window)->text().startsWith(TForm_telavortan::checkedPrefix));
    QTRY_VERIFY(statusLine(*window)->text().startsWith(TForm_telavortan::checkedPrefix));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports(), reportedAfterRestore);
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

void FaultsTest::oddLetters_data()
{
    QTest::addColumn<QString>("stored"); // as an SQL expression
    QTest::addColumn<QString>("hex");    // of the stored letter, which stays as it was
    QTest::addColumn<QString>("shown");  // in the grid

    QTest::newRow("NULL") << "null"
                          << "NULL" << QString();
    QTest::newRow("lower-case l") << "'l'"
                                  << "6C"
                                  << "l";
    QTest::newRow("two letters") << "'LL'"
                                 << "4C4C"
                                 << "LL";
    QTest::newRow("letter and blank") << "'L '"
                                      << "4C20"
                                      << "L ";
    QTest::newRow("e acute") << "_utf8mb4 x'C3A9'"
                             << "C3A9" << QStringLiteral("\u00e9");
    QTest::newRow("outside the BMP") << "_utf8mb4 x'F09F8DBD'"
                                     << "F09F8DBD" << QStringLiteral("\U0001F37D");
}

void FaultsTest::oddLetters()
{
    QFETCH(QString, stored);
    QFETCH(QString, hex);
    QFETCH(QString, shown);

    // Table 7 has both kinds of items, so a letter the rule knew would be decided; tables 1 and 9 are normal.
    TestServer::exec(QStringLiteral("alter table mesa modify status varchar(2) character set utf8mb4;"
                                    "insert into mesa values (1, 'L'), (7, %1), (9, 'L');"
                                    "insert into items_atendimento (mesa, status, data) values"
                                    " (1, 'A', '%2'), (7, 'A', '%2'), (7, 'X', '%2')")
                         .arg(stored, day));
    auto window = makeWindow(TestServer::info().password, QStringLiteral("0"));
    window->show();
    Sent sent;
    window->Timer1Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_dialogs.isEmpty());

    QCOMPARE(sent.all(), (QStringList{isolation, workingDate, tableList(), update(1, u'C'), update(9, u'L')}));
    QCOMPARE(grid(*window)->rowCount(), 3);
    QCOMPARE(grid(*window)->index(1, 1).data().toString(), shown);
    QCOMPARE(grid(*window)->index(1, 2).data().toString(), QStringLiteral("1"));
    QCOMPARE(TestServer::select(QStringLiteral("select codigo, hex(status) from mesa order by codigo")),
             (QList<QStringList>{{"1", "43"}, {"7", hex}, {"9", "4C"}}));
    QCOMPARE(letterChanges(), (QList<QStringList>{{"1", "L", "C", appUser()}}));
}

void FaultsTest::extremeTableNumbers()
{
    TestServer::exec(
        QStringLiteral("insert into mesa values (-2147483648, 'L'), (0, 'L'), (2147483647, 'O');"
                       "insert into items_atendimento (mesa, status, data) values"
                       " (-2147483648, 'A', '%1'), (0, 'A', '%1'), (0, 'X', '%1'), (2147483647, 'X', '%1')")
            .arg(day));
    auto window = makeWindow(TestServer::info().password, QStringLiteral("0"));
    window->show();
    Sent sent;
    window->Timer1Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_dialogs.isEmpty());

    QCOMPARE(sent.all(), (QStringList{isolation, workingDate, tableList(), update(-2147483648LL, u'C'), update(0, u'P'),
                                      update(2147483647, u'F')}));
    QCOMPARE(grid(*window)->index(0, 0).data().toString(), QStringLiteral("-2147483648"));
    QCOMPARE(grid(*window)->index(2, 0).data().toString(), QStringLiteral("2147483647"));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"-2147483648", "C"}, {"0", "P"}, {"2147483647", "F"}}));
    QCOMPARE(letterChanges(), (QList<QStringList>{{"-2147483648", "L", "C", appUser()},
                                                  {"0", "L", "P", appUser()},
                                                  {"2147483647", "O", "F", appUser()}}));
}

void FaultsTest::tenThousandTablesInOneTick()
{
    // Every letter of the rule, two it does not know and NULL, with every mix of items on the day, and items
    // of the day before that must not count.
    TestServer::exec(
        QStringLiteral("insert into mesa select seq, elt(1 + seq % 10, 'L', 'C', 'F', 'P', 'O', 'B', 'R', 'S', 'l',"
                       " null) from seq_1_to_10000;"
                       "insert into items_atendimento (mesa, status, data)"
                       " select seq, 'A', '%1' from seq_1_to_10000 where seq % 3 = 0 union all"
                       " select seq, 'X', '%1' from seq_1_to_10000 where seq % 7 = 0 union all"
                       " select seq, 'X', '2026-03-13' from seq_1_to_10000 where seq % 11 = 0 union all"
                       " select seq, 'A', '2026-03-13' from seq_1_to_10000 where seq % 13 = 0;")
            .arg(day));
    // The expectation, set-based: the ERP's rule as a table (letter, "A" items, "X" items, decision) joined
    // with each table's items of the day. No line: no decision.
    TestServer::exec(
        QStringLiteral("create temporary table rule_line (status char(1), has_a bool, has_x bool, decision char(1));"
                       "insert into rule_line values"
                       " ('L',1,1,'P'), ('L',1,0,'C'), ('L',0,1,'F'), ('L',0,0,'L'),"
                       " ('C',1,1,'P'), ('C',1,0,'C'), ('C',0,1,'F'), ('C',0,0,'L'),"
                       " ('F',1,1,'P'), ('F',1,0,'C'), ('F',0,1,'F'), ('F',0,0,'L'),"
                       " ('P',1,1,'P'), ('P',1,0,'C'), ('P',0,1,'P'), ('P',0,0,'L'),"
                       " ('O',1,1,'P'), ('O',1,0,'C'), ('O',0,1,'F'), ('O',0,0,'O'),"
                       " ('B',1,1,'B'), ('B',1,0,'B'), ('B',0,1,'B'), ('B',0,0,'B'),"
                       " ('R',1,1,'R'), ('R',1,0,'R'), ('R',0,1,'R'), ('R',0,0,'R'),"
                       " ('S',1,1,'P'), ('S',1,0,'S'), ('S',0,1,'F');"
                       "create table expected as"
                       " select m.codigo, m.status as before_status, r.decision,"
                       "  case when r.decision is null then m.status else r.decision end as after_status"
                       " from mesa m"
                       " left join (select mesa, sum(status = 'A') > 0 as has_a, sum(status = 'X') > 0 as has_x"
                       "  from items_atendimento where data = '%1' group by mesa) i on i.mesa = m.codigo"
                       " left join rule_line r on binary r.status = binary m.status"
                       "  and r.has_a = coalesce(i.has_a, 0) and r.has_x = coalesce(i.has_x, 0);")
            .arg(day));
    QStringList expectedWrites;
    for (const QStringList& row : TestServer::select(
             QStringLiteral("select codigo, decision from expected where decision is not null order by codigo")))
        expectedWrites.append(update(row.value(0).toLongLong(), row.value(1).at(0)));
    // Enough of them to make the count mean something, and some tables left alone.
    QVERIFY2(expectedWrites.size() > 7000 && expectedWrites.size() < 10000,
             qPrintable(QString::number(expectedWrites.size())));

    auto window = makeWindow(TestServer::info().password, QStringLiteral("0"));
    window->show();
    Sent sent;
    window->Timer1Timer();
    QCoreApplication::sendPostedEvents();
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(grid(*window)->rowCount(), 10000);
    QCOMPARE(sent.all(), QStringList({isolation, workingDate, tableList()}) + expectedWrites);

    // Per letter, then table by table: every table carries its expected letter, none went missing.
    const QString perLetter = QStringLiteral("select hex(status), count(*) from %1 group by hex(status) order by 1");
    QCOMPARE(TestServer::select(perLetter.arg(QLatin1String("mesa"))),
             TestServer::select(QStringLiteral("select hex(after_status), count(*) from expected"
                                               " group by hex(after_status) order by 1")));
    QCOMPARE(TestServer::select(QStringLiteral("select count(*) from mesa m join expected e using (codigo)"
                                               " where binary m.status <=> binary e.after_status")),
             QList<QStringList>{{"10000"}});
    // The server changed exactly the tables whose letter the rule changed, once each, for the program.
    QCOMPARE(TestServer::select(QStringLiteral("select count(*) from letter_changes")),
             TestServer::select(QStringLiteral("select count(*) from expected where decision is not null"
                                               " and not (binary decision <=> binary before_status)")));
    QCOMPARE(TestServer::select(
                 QStringLiteral(
                     "select count(*) from letter_changes c join expected e using (codigo)"
                     " where binary c.old_status = binary e.before_status and binary c.new_status = binary e.decision"
                     " and c.who = '%1'")
                     .arg(appUser())),
             TestServer::select(QStringLiteral("select count(*) from letter_changes")));
    TestServer::exec(QStringLiteral("drop table expected"));
}

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
