/*
 * Gives the window tests their shared setup. Before the test case it sends every dialog to a
 * recorder and fails at once if the test server does not answer. Before each test function it
 * makes a fresh temporary folder, clears the dialog record and the timeouts, and rebuilds the
 * tables. After each test function it drops the folder. Tests write ERP.INI into that folder,
 * build a MainWindow on it, and count the recorded dialogs by kind.
 */
#include "WindowFixture.h"

#include "TestServer.h"

#include "settings/Settings.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>

bool timerRunning(QWidget& window)
{
    return child<QTimer>(window, "Timer1")->isActive();
}

int gridColor(QWidget& window)
{
    const QColor color = child<QTableView>(window, "DBGrid1")->viewport()->palette().color(QPalette::Base);
    // Packs the colour as 0xBBGGRR: red 0x10, green 0x20 and blue 0x30 give 0x302010.
    return color.red() | color.green() << 8 | color.blue() << 16;
}

void WindowFixture::initTestCase()
{
    recordDialogs();
    const QString down = TestServer::notAnswering();
    QVERIFY2(down.isEmpty(), qPrintable(down));
}

void WindowFixture::init()
{
    freshFolder();
    m_freshTables();
}

void WindowFixture::cleanup()
{
    m_onDialog = nullptr;
    // Resetting the pointer removes the temporary folder and its ERP.INI, so any lock on it must
    // already be undone by then.
    m_dir.reset();
}

void WindowFixture::recordDialogs()
{
    QApplication::setApplicationName(Dialogs::applicationTitle);
    // A test closes many windows; the application must outlive them.
    QApplication::setQuitOnLastWindowClosed(false);
    Dialogs::setHandler([this](const DialogRequest& request) {
        m_dialogs.append(request);
        // A dialog raised while another is being handled enters this handler again before the
        // outer call returns, so m_maxOpen reaches 2 in that case.
        ++m_open;
        m_maxOpen = std::max(m_maxOpen, m_open);
        if (m_onScreen) {
            Dialogs::showOnScreen(request);
        } else {
            // The recorded dialog stands for one on the screen.
            if (request.shown)
                request.shown();
            if (m_onDialog)
                m_onDialog(request);
        }
        --m_open;
    });
}

void WindowFixture::freshFolder()
{
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid())
        qFatal("cannot make a temporary folder");
    m_dialogs.clear();
    m_onDialog = nullptr;
    m_onScreen = false;
    m_open = 0;
    m_maxOpen = 0;
    // The timeouts go back to the program's defaults so that one test's shorter waits do not carry
    // over to the next.
    m_timeouts = {};
}

void WindowFixture::writeSettings(const QString& host, const QString& port, const QString& password,
                                  const QString& timer)
{
    const TestServer::Info& server = TestServer::info();
    QFile file(settingsFilePath(m_dir->path()));
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(file.fileName()));
    // The login is always the program's user from the server info, while the host, port, password
    // and timer come from the caller.
    file.write(QStringLiteral("[VORTAN]\nDATABASE=%1\nHOST=%2\nLOGIN=%3\nPASSWORD=%4\nPORT=%5\nTIMER=%6\n")
                   .arg(server.database, host, server.user, password, port, timer)
                   .toUtf8());
}

std::unique_ptr<MainWindow> WindowFixture::makeWindow()
{
    return std::make_unique<MainWindow>(m_dir->path(), m_timeouts);
}

std::unique_ptr<MainWindow> WindowFixture::windowOnServer(const QString& timer)
{
    // Uses the server's own password, so the login is meant to succeed.
    return windowOnServer(TestServer::info().password, timer);
}

std::unique_ptr<MainWindow> WindowFixture::windowOnServer(const QString& password, const QString& timer)
{
    const TestServer::Info& server = TestServer::info();
    writeSettings(server.host, QString::number(server.port), password, timer);
    return makeWindow();
}

int WindowFixture::reports() const
{
    return int(std::count_if(m_dialogs.begin(), m_dialogs.end(), [](const DialogRequest& request) {
        return request.kind == DialogRequest::Kind::ErrorReport;
    }));
}

int WindowFixture::messages() const
{
    return int(std::count_if(m_dialogs.begin(), m_dialogs.end(), [](const DialogRequest& request) {
        return request.kind == DialogRequest::Kind::Message;
    }));
}
