#include "monitor/Settings.h"
#include "shell/Dialogs.h"
#include "shell/Startup.h"
#include "shell/Telavortan.h"

#include "FileSizeLimit.h"
#include "TestServer.h"
#include "UnwritableDirectory.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The main window offscreen, against the real test server. Every dialog is recorded instead of shown.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void tabOrderAndFocus();
    void passwordShowsHashes();
    void resizeKeepsBannerAndPanel();
    void styleLookup_data();
    void styleLookup();

    void connectionTest_data();
    void connectionTest();
    void lettersInThePortMean3306();
    void emptyHostSkipsTheTest();
    void intervalFromTheTimerField_data();
    void intervalFromTheTimerField();

    void tickShowsTablesAndFlipsHeartbeat();
    void stopAndRestart();
    void failingTicksShowOneReportAtATime();

    void closeSavesTheFields_data();
    void closeSavesTheFields();
    void closeFailureKeepsTheWindowOpen();
    void closeFailingAtALaterKeyKeepsTheKeysBefore();

private:
    void writeSettings(const QString& host, const QString& port, const QString& password, const QString& timer);
    std::unique_ptr<TForm_telavortan> makeWindow();
    template <typename T> T* child(TForm_telavortan& window, const char* name)
    {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<DialogRequest> m_dialogs;
    std::function<void(const DialogRequest&)> m_onDialog;
};

void WindowTest::initTestCase()
{
    QApplication::setApplicationName(Dialogs::applicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    Dialogs::setHandler([this](const DialogRequest& request) {
        m_dialogs.append(request);
        if (m_onDialog)
            m_onDialog(request);
    });
}

void WindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs.clear();
    m_onDialog = nullptr;
    TestServer::exec(QStringLiteral("DROP TABLE IF EXISTS items_atendimento, mesa, parametros;"
                                    "CREATE TABLE parametros (databaseatendimento date);"
                                    "CREATE TABLE mesa (codigo int primary key, status char(1));"
                                    "CREATE TABLE items_atendimento (codigo int auto_increment primary key, mesa int,"
                                    " status char(1), data date, key (mesa, data, status));"
                                    "INSERT INTO parametros VALUES ('2026-03-14');"));
}

void WindowTest::cleanup()
{
    m_onDialog = nullptr;
    UnwritableDirectory::unlockAll();
    m_dir.reset();
}

void WindowTest::writeSettings(const QString& host, const QString& port, const QString& password, const QString& timer)
{
    const TestServer::Info& server = TestServer::info();
    QFile file(settingsFilePath(m_dir->path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=%6\n")
                   .arg(server.database, host, server.user, password, port, timer)
                   .toUtf8());
}

std::unique_ptr<TForm_telavortan> WindowTest::makeWindow()
{
    return std::make_unique<TForm_telavortan>(m_dir->path());
}

void WindowTest::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("Label1") << "Label1" << QRect(239, 9, -1, -1) << "Host";
    QTest::newRow("host") << "host" << QRect(264, 6, 121, 21) << "";
    QTest::newRow("Label4") << "Label4" << QRect(240, 33, -1, -1) << "Port";
    QTest::newRow("port") << "port" << QRect(264, 30, 121, 21) << "";
    QTest::newRow("Label8") << "Label8" << QRect(234, 57, -1, -1) << "Timer";
    QTest::newRow("tempo") << "tempo" << QRect(264, 54, 121, 21) << "";
    QTest::newRow("Label2") << "Label2" << QRect(398, 9, -1, -1) << "Database";
    QTest::newRow("base") << "base" << QRect(448, 6, 121, 21) << "";
    QTest::newRow("Label3") << "Label3" << QRect(421, 34, -1, -1) << "User";
    QTest::newRow("usuario") << "usuario" << QRect(448, 30, 121, 21) << "";
    QTest::newRow("Label5") << "Label5" << QRect(397, 58, -1, -1) << "Password";
    QTest::newRow("senha") << "senha" << QRect(448, 56, 121, 21) << "";
    QTest::newRow("Image1") << "Image1" << QRect(0, 0, 609, 157) << "";
    QTest::newRow("DBGrid1") << "DBGrid1" << QRect(0, 157, 609, 324) << "";
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 481, 609, 47) << "";
    QTest::newRow("Button2") << "Button2" << QRect(16, 8, 75, 25) << "Parar";
    QTest::newRow("Label7") << "Label7" << QRect(106, 6, 399, 13) << "Ultima verificação: ";
    QTest::newRow("Label6") << "Label6" << QRect(186, 27, 217, 13) << "( * Baseado na data atual do servidor)";
    QTest::newRow("Button1") << "Button1" << QRect(521, 8, 75, 25) << "Fechar";
}

void WindowTest::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->windowTitle(), TForm_telavortan::captionActive);
    QCOMPARE(window->width(), 609);
    QCOMPARE(window->height(), 528);

    QWidget* widget = window->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->pos(), geometry.topLeft());
    if (geometry.width() >= 0)
        QCOMPARE(widget->size(), geometry.size());
    if (auto* label = qobject_cast<QLabel*>(widget); label && !text.isEmpty())
        QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(widget))
        QCOMPARE(button->text(), text);
}

void WindowTest::tabOrderAndFocus()
{
    auto window = makeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(*window, "host"));

    const QStringList expected = {QStringLiteral("port"),    QStringLiteral("base"),    QStringLiteral("usuario"),
                                  QStringLiteral("senha"),   QStringLiteral("tempo"),   QStringLiteral("DBGrid1"),
                                  QStringLiteral("Button1"), QStringLiteral("Button2"), QStringLiteral("host")};
    for (const QString& name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), name);
    }
}

void WindowTest::passwordShowsHashes()
{
    QVERIFY(applyStyle(QStringLiteral("Sky")));
    auto cleanup = qScopeGuard([] { qApp->setStyleSheet({}); });
    auto window = makeWindow();
    auto* senha = child<QLineEdit>(*window, "senha");
    senha->setText(QStringLiteral("s3cr\u00e9t"));
    QCOMPARE(senha->echoMode(), QLineEdit::Password);
    QStyleOptionFrame option;
    option.initFrom(senha);
    QCOMPARE(senha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, senha), int('#'));
    QCOMPARE(senha->displayText(), QString(6, QLatin1Char('#')));
}

void WindowTest::resizeKeepsBannerAndPanel()
{
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->resize(800, 700);
    QTRY_COMPARE(window->size(), QSize(800, 700));

    QCOMPARE(child<QWidget>(*window, "Image1")->geometry(), QRect(0, 0, 800, 157));
    QCOMPARE(child<QWidget>(*window, "DBGrid1")->geometry(), QRect(0, 157, 800, 700 - 157 - 47));
    QCOMPARE(child<QWidget>(*window, "Panel1")->geometry(), QRect(0, 700 - 47, 800, 47));
    QCOMPARE(child<QWidget>(*window, "host")->geometry(), QRect(264, 6, 121, 21));
    QCOMPARE(child<QWidget>(*window, "Button1")->geometry(), QRect(521, 8, 75, 25));
}

void WindowTest::styleLookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("exact") << "Sky" << true;
    QTest::newRow("any case") << "sKY" << true;
    QTest::newRow("unknown") << "Aqua" << false;
}

void WindowTest::styleLookup()
{
    QFETCH(QString, name);
    QFETCH(bool, found);

    qApp->setStyleSheet({});
    QCOMPARE(applyStyle(name), found);
    QCOMPARE(qApp->styleSheet().isEmpty(), !found);
    if (found) {
        QVERIFY(m_dialogs.isEmpty());
    } else {
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::StyleNotFound);
        QCOMPARE(m_dialogs[0].title, QStringLiteral("Error"));
        QCOMPARE(m_dialogs[0].text, QStringLiteral("Style '%1' not found").arg(name));
    }
    qApp->setStyleSheet({});
}

void WindowTest::connectionTest_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("appliedPort");
    QTest::addColumn<bool>("fails");

    const TestServer::Info& server = TestServer::info();
    QTest::newRow("right settings") << QString::number(server.port) << server.password << server.port << false;
    QTest::newRow("wrong password") << QString::number(server.port) << "not-the-password" << server.port << true;
    QTest::newRow("nobody on the port") << "1" << server.password << 1 << true;
}

void WindowTest::connectionTest()
{
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(int, appliedPort);
    QFETCH(bool, fails);

    writeSettings(TestServer::info().host, port, password, QStringLiteral("10000"));
    GeneralLog log;
    auto window = makeWindow();
    window->show();

    if (fails) {
        QCOMPARE(m_dialogs.size(), 1);
        QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::Message);
        QCOMPARE(m_dialogs[0].title, QStringLiteral("Vortan"));
        QCOMPARE(m_dialogs[0].text, QStringLiteral("Favor configurar os dados para conexão..."));
    } else {
        QVERIFY(m_dialogs.isEmpty());
        QCOMPARE(log.queriesOf(TestServer::info().user),
                 QStringList{QString::fromLatin1(Connection::isolationStatement)});
    }
    // The test leaves the connection closed, and the monitoring starts whatever its outcome.
    QVERIFY(!window->connection().isConnected());
    QCOMPARE(window->connection().port(), appliedPort);
    QVERIFY(window->isTimerEnabled());
    QCOMPARE(window->windowTitle(), TForm_telavortan::captionActive);
    QCOMPARE(child<QLineEdit>(*window, "port")->text(), port);
}

void WindowTest::lettersInThePortMean3306()
{
    writeSettings(QStringLiteral("127.0.0.1"), QStringLiteral("33o6"), QString(), QStringLiteral("10000"));
    auto window = makeWindow();
    window->show();
    QCOMPARE(window->connection().port(), 3306);
    QCOMPARE(child<QLineEdit>(*window, "port")->text(), QStringLiteral("33o6"));
}

void WindowTest::emptyHostSkipsTheTest()
{
    writeSettings(QString(), QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("10000"));
    GeneralLog log;
    auto window = makeWindow();
    window->show();
    QVERIFY(m_dialogs.isEmpty());
    QCOMPARE(log.connectsOf(TestServer::info().user), 0);
    // The connection keeps its built-in settings.
    QCOMPARE(window->connection().hostName(), QStringLiteral("localhost"));
    QCOMPARE(window->connection().port(), 3306);
    QCOMPARE(window->connection().database(), QStringLiteral("erp"));
    QCOMPARE(window->connection().user(), QStringLiteral("mevo"));
    QVERIFY(window->isTimerEnabled());
}

void WindowTest::intervalFromTheTimerField_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("fires");

    QTest::newRow("decimal") << "2500" << 2500 << true;
    QTest::newRow("hexadecimal") << "$3E8" << 1000 << true;
    QTest::newRow("letters") << "soon" << 10000 << true;
    QTest::newRow("trailing blank") << "500 " << 10000 << true;
    QTest::newRow("zero never fires") << "0" << 0 << false;
    QTest::newRow("negative never fires") << "-5" << -5 << false;
}

void WindowTest::intervalFromTheTimerField()
{
    QFETCH(QString, timer);
    QFETCH(int, interval);
    QFETCH(bool, fires);

    writeSettings(QString(), QStringLiteral("3306"), QString(), QStringLiteral("10000"));
    auto window = makeWindow();
    // Typed in, since the settings file would lose a trailing blank.
    child<QLineEdit>(*window, "tempo")->setText(timer);
    window->show();
    QCOMPARE(window->timerInterval(), interval);
    QVERIFY(window->isTimerEnabled());
    QCOMPARE(window->windowTitle(), TForm_telavortan::captionActive);

    auto* timer1 = window->findChild<QTimer*>();
    QVERIFY(timer1 != nullptr);
    QCOMPARE(timer1->isActive(), fires);
    if (fires)
        QCOMPARE(timer1->interval(), interval);
}

void WindowTest::tickShowsTablesAndFlipsHeartbeat()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L'), (2, 'L'), (3, NULL);"
                                    "INSERT INTO items_atendimento (mesa, status, data) VALUES"
                                    " (1, 'A', '2026-03-14'), (1, 'A', '2026-03-14'), (1, 'X', '2026-03-13');"));
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("0"));
    QVERIFY(applyStyle(QStringLiteral("Sky")));
    auto unstyle = qScopeGuard([] { qApp->setStyleSheet({}); });
    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* grid = child<QTableView>(*window, "DBGrid1");
    auto* status = child<QLabel>(*window, "Label7");
    QCOMPARE(grid->model()->rowCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("Ultima verificação: "));
    QCOMPARE(window->gridColor(), TForm_telavortan::white);

    window->Timer1Timer();
    QVERIFY(m_dialogs.isEmpty());
    QAbstractItemModel* model = grid->model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->columnCount(), 4);
    const QStringList titles = {QStringLiteral("mesa"), QStringLiteral("status"), QStringLiteral("qtdea"),
                                QStringLiteral("qtdex")};
    const QList<int> widths = {64, 105, 152, 175};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), titles[column]);
        QCOMPARE(grid->columnWidth(column), widths[column]);
    }
    QVERIFY(!grid->verticalHeader()->isVisible());
    // The grid shows what was read before the tick's own statements ran.
    const QStringList first = {model->index(0, 0).data().toString(), model->index(0, 1).data().toString(),
                               model->index(0, 2).data().toString(), model->index(0, 3).data().toString()};
    QCOMPARE(first, (QStringList{"1", "L", "2", "0"}));
    QCOMPARE(model->index(2, 1).data().toString(), QString());
    QCOMPARE(TestServer::select(QStringLiteral("SELECT status FROM mesa ORDER BY codigo")),
             (QList<QStringList>{{"C"}, {"L"}, {"NULL"}}));
    QVERIFY2(QRegularExpression(QStringLiteral("^MESAS ATUALIZADAS! Ultima verificação: \\d\\d:\\d\\d:\\d\\d$"))
                 .match(status->text())
                 .hasMatch(),
             qPrintable(status->text()));
    QCOMPARE(window->gridColor(), TForm_telavortan::lightBlue);
    QVERIFY(grid->isEnabled());
    // The flip shows on screen, under the application's style too: the grid's empty area takes the colour.
    const QImage shown = grid->viewport()->grab().toImage();
    QCOMPARE(shown.pixelColor(shown.width() - 2, shown.height() - 2), QColor(0xCA, 0xE4, 0xFF));

    // A selected row shows only while the grid has the focus.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    grid->selectRow(0);
    const QRect firstRow = grid->visualRect(model->index(0, 2));
    const QColor highlight = grid->palette().color(QPalette::Active, QPalette::Highlight);
    QTRY_COMPARE(grid->viewport()->grab().toImage().pixelColor(firstRow.center() - QPoint(20, 0)), highlight);
    child<QLineEdit>(*window, "host")->setFocus();
    QTRY_COMPARE(grid->viewport()->grab().toImage().pixelColor(firstRow.center() - QPoint(20, 0)),
                 QColor(0xCA, 0xE4, 0xFF));

    window->Timer1Timer();
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("C"));
    QCOMPARE(window->gridColor(), TForm_telavortan::white);

    // No tables: neither the status line nor the heartbeat moves.
    TestServer::exec(QStringLiteral("DELETE FROM mesa"));
    status->setText(QStringLiteral("marker"));
    window->Timer1Timer();
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(status->text(), QStringLiteral("marker"));
    QCOMPARE(window->gridColor(), TForm_telavortan::white);
    QVERIFY(m_dialogs.isEmpty());
}

void WindowTest::stopAndRestart()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L');"));
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("60000"));
    auto window = makeWindow();
    window->show();
    auto* button = child<QPushButton>(*window, "Button2");
    auto* timer1 = window->findChild<QTimer*>();
    window->Timer1Timer();
    QCOMPARE(child<QTableView>(*window, "DBGrid1")->model()->rowCount(), 1);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!window->isTimerEnabled());
    QVERIFY(!timer1->isActive());
    QCOMPARE(window->windowTitle(), TForm_telavortan::captionStopped);
    QCOMPARE(button->text(), QStringLiteral("ATIVAR"));
    QCOMPARE(child<QTableView>(*window, "DBGrid1")->model()->rowCount(), 0);
    QCOMPARE(child<QTableView>(*window, "DBGrid1")->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("mesa"));

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(window->isTimerEnabled());
    QVERIFY(timer1->isActive());
    QCOMPARE(timer1->interval(), 60000);
    QCOMPARE(window->windowTitle(), TForm_telavortan::captionActive);
    QCOMPARE(button->text(), QStringLiteral("PARAR"));
    QCOMPARE(child<QTableView>(*window, "DBGrid1")->model()->rowCount(), 0);
}

void WindowTest::failingTicksShowOneReportAtATime()
{
    TestServer::exec(QStringLiteral("INSERT INTO mesa VALUES (1, 'L');"
                                    "INSERT INTO items_atendimento (mesa, status, data) VALUES (1, 'A', '2026-03-14');"
                                    "DELETE FROM parametros;"));
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("20"));
    auto window = makeWindow();
    auto* status = child<QLabel>(*window, "Label7");

    // The user leaves the first report open for a while; meanwhile the ticks go on. Then the working date
    // comes back, and a tick succeeds while the report is still open.
    int reportsWhileOpen = 0;
    bool open = false;
    m_onDialog = [&](const DialogRequest& request) {
        QCOMPARE(request.kind, DialogRequest::Kind::ErrorReport);
        if (open) {
            ++reportsWhileOpen;
            return;
        }
        open = true;
        QTest::qWait(300);
        TestServer::exec(QStringLiteral("INSERT INTO parametros VALUES ('2026-03-14')"));
        QTRY_VERIFY(status->text().startsWith(TForm_telavortan::checkedPrefix));
        open = false;
    };
    window->show();
    QTRY_VERIFY(!m_dialogs.isEmpty());
    QTRY_VERIFY(!open);
    QCOMPARE(reportsWhileOpen, 0);
    QCOMPARE(m_dialogs[0].text, QStringLiteral("Data de atendimento não encontrada na tabela parametros."));
    QCOMPARE(TestServer::select(QStringLiteral("SELECT status FROM mesa")), (QList<QStringList>{{"C"}}));
    window->Button2Click();
}

void WindowTest::closeSavesTheFields_data()
{
    QTest::addColumn<bool>("throughButton");
    QTest::newRow("Fechar") << true;
    QTest::newRow("close event") << false;
}

void WindowTest::closeSavesTheFields()
{
    QFETCH(bool, throughButton);

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // No settings file: the defaults; the Host field of LOCALHOST has nobody listening on 3306 here.
    QCOMPARE(child<QLineEdit>(*window, "host")->text(), QStringLiteral("LOCALHOST"));
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("soon"));
    if (throughButton)
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    else
        window->close();
    QVERIFY(!window->isVisible());

    QFile file(settingsFilePath(m_dir->path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("[VORTAN]\nDATABASE=ERP\nHOST=LOCALHOST\nLOGIN=mevo\nPASSWORD=\nPORT=3306\nTIMER=soon\n"));
}

void WindowTest::closeFailureKeepsTheWindowOpen()
{
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("60000"));
    const QString path = settingsFilePath(m_dir->path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    child<QLineEdit>(*window, "host")->setText(QStringLiteral("elsewhere"));
    {
        const UnwritableDirectory lock(m_dir->path());
        QVERIFY2(lock.locked(), qPrintable(lock.failure()));
        // The file too: a writable file in a locked folder is written in place.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        const auto writable =
            qScopeGuard([&file] { file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); });
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    }
    QVERIFY(window->isVisible());
    QVERIFY(window->isTimerEnabled());
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(m_dialogs[0].title, QStringLiteral("Vortan"));
    QCOMPARE(m_dialogs[0].text, QStringLiteral("Unable to write to %1.").arg(QFileInfo(path).absoluteFilePath()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();

    // Once the folder and the file are writable again, the next close goes through.
    window->close();
    QVERIFY(!window->isVisible());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("HOST=elsewhere\n"));
}

void WindowTest::closeFailingAtALaterKeyKeepsTheKeysBefore()
{
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), server.password, QStringLiteral("60000"));
    const QString path = settingsFilePath(m_dir->path());
    QFile file(path);
    const auto content = [&file] {
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
    };
    const qint64 size = QFileInfo(path).size();
    const QString expected =
        QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=%6\n");

    auto window = makeWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // With no room for the file to grow, HOST, which gets shorter, is written, and PASSWORD, which gets longer,
    // is not; TIMER comes after it.
    const QString password = server.password + QString(server.host.size() + 10, u'x');
    child<QLineEdit>(*window, "host")->setText(QStringLiteral("h"));
    child<QLineEdit>(*window, "senha")->setText(password);
    child<QLineEdit>(*window, "tempo")->setText(QStringLiteral("1"));
    bool limited = false;
    {
        const FileSizeLimit limit(static_cast<rlim_t>(size));
        limited = limit.isSet();
        QTest::mouseClick(child<QPushButton>(*window, "Button1"), Qt::LeftButton);
    }
    QVERIFY(limited);
    QVERIFY(window->isVisible());
    QVERIFY(window->isTimerEnabled());
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(m_dialogs[0].kind, DialogRequest::Kind::ErrorReport);
    QCOMPARE(m_dialogs[0].text, QStringLiteral("Unable to write to %1.").arg(QFileInfo(path).absoluteFilePath()));
    QCOMPARE(content(), expected.arg(server.database, QStringLiteral("h"), server.user, server.password,
                                     QString::number(server.port), QStringLiteral("60000")));
    file.close();

    window->close();
    QVERIFY(!window->isVisible());
    QCOMPARE(m_dialogs.size(), 1);
    QCOMPARE(content(), expected.arg(server.database, QStringLiteral("h"), server.user, password,
                                     QString::number(server.port), QStringLiteral("1")));
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
