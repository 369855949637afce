#include "settings/Settings.h"
#include "shell/MainWindow.h"

#include "TestHelpers.h"
#include "TestServer.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>

// The window as a user met it against a real server: keys typed after a tick, a table without a number, a link
// that died between two ticks, a server that hangs, and a close that fails while a tick runs.
namespace {

const QString day = QStringLiteral("2026-03-14");

// A port on loopback where connections are taken and nothing is ever said, as with a hung server or a service that
// is not MySQL.
class SilentPort
{
public:
    SilentPort()
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("cannot listen on loopback: %s", qPrintable(m_server.errorString()));
    }

    int port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace

class UserFaultsTest : public WindowFixture
{
    Q_OBJECT

public:
    UserFaultsTest()
        : WindowFixture([] {
              TestServer::exec(
                  QStringLiteral("drop table if exists items_atendimento, mesa, parametros;"
                                 "create table parametros (databaseatendimento date);"
                                 "create table mesa (codigo int primary key, status char(1));"
                                 "create table items_atendimento (codigo int auto_increment primary key, mesa int,"
                                 " status char(1), data date, key (mesa, data, status));"
                                 "insert into parametros values ('%1');"
                                 "insert into mesa values (1, 'L');"
                                 "insert into items_atendimento (mesa, status, data) values (1, 'A', '%1');")
                      .arg(day));
          })
    {}

private slots:

    void keysAfterATickCloseNothing();
    void tableWithoutNumberGetsNoStatement();
    void linkLostBetweenTicksCostsNoReport_data();
    void linkLostBetweenTicksCostsNoReport();
    void hungServerEndsTheTickWithOneReport();
    void silentPortFailsWithinTheConnectTimeout();
    void failedCloseDuringATickLetsMonitoringGoOn();
};

void UserFaultsTest::keysAfterATickCloseNothing()
{
    auto window = windowOnServer(QStringLiteral("0"));
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    auto* grid = child<QTableView>(*window, "DBGrid1");
    window->tick();
    QCOMPARE(grid->model()->rowCount(), 1);

    // The user clicks a row, and a tick comes.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 0)).center());
    QVERIFY(grid->hasFocus());
    window->tick();
    QVERIFY(m_dialogs.isEmpty());
    QVERIFY(!grid->hasFocus());
    QWidget* focused = QApplication::focusWidget();
    QVERIFY2(qobject_cast<QAbstractButton*>(focused) == nullptr, qPrintable(focused->objectName()));

    // Keys typed now go nowhere: the window stays open and keeps monitoring.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), Shown::titleActive);
        QCOMPARE(child<QPushButton>(*window, "Button2")->text(), QStringLiteral("Parar"));
    }
    // Tab moves on from wherever the window holds the focus, into the controls again.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != nullptr);
    QVERIFY(QApplication::focusWidget() != window.get());
}

void UserFaultsTest::tableWithoutNumberGetsNoStatement()
{
    // A mesa table without a key can hold a row without a number next to table 0.
    TestServer::exec(QStringLiteral("drop table mesa; create table mesa (codigo int, status char(1));"
                                    "insert into mesa values (null, 'F'), (0, 'S'), (7, 'L');"
                                    "insert into items_atendimento (mesa, status, data) values (7, 'A', '%1');")
                         .arg(day));
    auto window = windowOnServer(QStringLiteral("0"));
    window->show();
    Sent sent;
    window->tick();

    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(sent.all(), (QStringList{isolation, workingDate, tableListAsSent(day), update(7, u'C')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"NULL", "F"}, {"0", "S"}, {"7", "C"}}));
    // The grid still shows the row, with no number.
    const QAbstractItemModel* model = child<QTableView>(*window, "DBGrid1")->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, 0).data().toString(), QString());
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("F"));
    QVERIFY(child<QLabel>(*window, "Label7")->text().startsWith(Shown::checkedPrefix));
}

void UserFaultsTest::linkLostBetweenTicksCostsNoReport_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("sslMode");  // the test server offers TLS, which PREFERRED takes
    QTest::addColumn<QString>("linkKind"); // as the server logs the links' connects

    // Over TLS a lost link shows as the TLS layer's failure; over a plain one, as the library's own codes.
    for (const auto& [sslMode, linkKind] : {std::pair{"PREFERRED", "SSL/TLS"}, std::pair{"DISABLED", "TCP/IP"}}) {
        QTest::addRow("connection killed by an administrator, %s", sslMode) << false << sslMode << linkKind;
        QTest::addRow("server restarted, %s", sslMode) << true << sslMode << linkKind;
    }
}

void UserFaultsTest::linkLostBetweenTicksCostsNoReport()
{
    QFETCH(bool, restart);
    QFETCH(QString, sslMode);
    QFETCH(QString, linkKind);

    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("0"));
    QFile settings(settingsFilePath(m_dir->path()));
    QVERIFY(settings.open(QIODevice::Append));
    QVERIFY(settings.write(QStringLiteral("SSLMODE=%1\n").arg(sslMode).toUtf8()) > 0);
    settings.close();
    const GeneralLog log;
    auto window = makeWindow();
    window->show();
    window->tick();
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "C"}}));
    const QStringList kinds = linkKinds(log);
    QVERIFY(!kinds.isEmpty());
    QCOMPARE(kinds, QStringList(kinds.size(), linkKind));
    if (restart) {
        ServerResumer resumer;
        TestServer::stop();
    } else {
        const QList<QStringList> links =
            TestServer::exec(QStringLiteral("select id from information_schema.processlist where user = '%1'")
                                 .arg(TestServer::info().user));
        QCOMPARE(links.size(), 1);
        TestServer::exec(QStringLiteral("kill connection %1").arg(links[0][0]));
    }
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '%1')").arg(day));

    Sent sent;
    auto* status = child<QLabel>(*window, "Label7");
    status->setText(QStringLiteral("marker"));
    window->tick();
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports(), 0);
    QVERIFY(status->text().startsWith(Shown::checkedPrefix));
    QCOMPARE(sent.connects(), 1);
    QCOMPARE(linkKinds(sent.log()), QStringList{linkKind});
    QCOMPARE(sent.all(), (QStringList{isolation, workingDate, tableListAsSent(day), update(1, u'P')}));
    QCOMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}}));
}

void UserFaultsTest::hungServerEndsTheTickWithOneReport()
{
    // Short time-outs stand in for the 10 s and 60 s the program uses.
    m_timeouts = {1, 2, 2};
    Sent sent;
    auto window = windowOnServer(QStringLiteral("100"));
    auto* status = child<QLabel>(*window, "Label7");
    window->show();
    QTRY_VERIFY(status->text().startsWith(Shown::checkedPrefix));

    QElapsedTimer hung;
    hung.start();
    TestServer::freeze();
    auto resume = qScopeGuard([] {
        try {
            TestServer::thaw();
        } catch (const std::exception& error) {
            qCritical("cannot let the test server go on: %s", error.what());
        }
    });
    // Without time-outs the tick would wait on the frozen server for good and no report would ever come.
    QTRY_VERIFY_WITH_TIMEOUT(reports() >= 1, 20000);
    QVERIFY2(hung.elapsed() < 15000, qPrintable(QString::number(hung.elapsed())));
    QCOMPARE(reports(), 1);
    QVERIFY2(m_dialogs[0].text.startsWith(QLatin1String("SQL Error: ")), qPrintable(m_dialogs[0].text));
    const int connectsBefore = sent.connects();

    resume.dismiss();
    TestServer::thaw();
    TestServer::exec(
        QStringLiteral("insert into items_atendimento (mesa, status, data) values (1, 'X', '%1')").arg(day));
    status->setText(QStringLiteral("marker"));
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(Shown::checkedPrefix), 20000);
    QTRY_COMPARE(mesaRows(), (QList<QStringList>{{"1", "P"}}));
    // The hung link was given up: the checks go on a new one.
    QCOMPARE(sent.connects(), connectsBefore + 1);
    child<QPushButton>(*window, "Button2")->click();
}

void UserFaultsTest::silentPortFailsWithinTheConnectTimeout()
{
    const SilentPort silent;
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(silent.port()), server.password, QStringLiteral("0"));
    m_timeouts = {1, 60, 60};
    auto window = makeWindow();
    QElapsedTimer waited;
    waited.start();
    window->show();
    QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::Message);
    QCOMPARE(m_dialogs[0].text, Shown::connectionTestFailed);
    // The monitoring started all the same (with TIMER=0 it never fires).
    QCOMPARE(window->windowTitle(), Shown::titleActive);
}

void UserFaultsTest::failedCloseDuringATickLetsMonitoringGoOn()
{
    auto window = windowOnServer(QStringLiteral("50"));
    auto* status = child<QLabel>(*window, "Label7");
    window->show();
    QTRY_VERIFY(status->text().startsWith(Shown::checkedPrefix));
    // ERP.INI cannot be written once a folder stands in its place.
    const QString path = settingsFilePath(m_dir->path());
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));

    // The user leaves the report open for a while; the ticks must go on behind it, each showing the tables anew.
    const QAbstractItemModel* model = child<QTableView>(*window, "DBGrid1")->model();
    qsizetype ticksWhileOpen = -1;
    m_onDialog = [&](const DialogRequest&) {
        QSignalSpy shown(model, &QAbstractItemModel::modelReset);
        (void)QTest::qWaitFor([&] { return shown.size() >= 2; }, 5000);
        ticksWhileOpen = shown.size();
    };
    // A click on "Fechar" that arrives while a tick holds the window is handled in the tick's last step.
    QMetaObject::invokeMethod(child<QPushButton>(*window, "Button1"), &QPushButton::click, Qt::QueuedConnection);
    window->tick();
    QTRY_COMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(
        m_dialogs[0].text,
        QStringLiteral("Unable to write to %1.").arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    QVERIFY2(ticksWhileOpen >= 2, qPrintable(QString::number(ticksWhileOpen)));
    QVERIFY(window->isVisible());
    QVERIFY(timerRunning(*window));

    QVERIFY(QDir().rmdir(path));
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(QFile::exists(path));
}

QTEST_MAIN(UserFaultsTest)
#include "tst_userfaults.moc"
