#pragma once

#include "shell/Dialogs.h"
#include "shell/MainWindow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <utility>

// The window's own texts, as the user reads them.
namespace Shown {
inline const QString titleActive = QStringLiteral("       : : Vortan : :  --> SISTEMA ATIVO");
inline const QString connectionTestFailed = QStringLiteral("Favor configurar os dados para conexão...");
inline const QString checkedPrefix = QStringLiteral("MESAS ATUALIZADAS! Ultima verificação: ");
} // namespace Shown

// The window's control of that name; a test cannot go on without it.
template <typename T> T* child(QWidget& window, const char* name)
{
    T* widget = window.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr)
        qFatal("no child %s", name);
    return widget;
}

// Whether the window's timer runs, so that ticks come.
bool timerRunning(QWidget& window);
// The grid's background colour as the window set it, written 0xBBGGRR.
int gridColor(QWidget& window);

// What the window tests share: a folder of the test's own for ERP.INI, the window made on it, and every dialog
// recorded instead of shown. Around each test function it makes the folder and the server's tables afresh, and
// afterwards removes the folder. It unlocks nothing: a test that locks the folder holds the lock in an object that
// undoes it when the test function returns, before the folder goes. A test class derives from it, gives
// it the tables its tests start from, and declares only its test functions.
class WindowFixture : public QObject
{
    Q_OBJECT

public:
    // freshTables: run before each test function, after the folder is made.
    explicit WindowFixture(std::function<void()> freshTables) : m_freshTables(std::move(freshTables)) {}

private slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    // ERP.INI in the test's folder, naming the test server's schema and the program's user. An empty host keeps
    // the connection's built-in settings, and nothing logs in at start-up.
    void writeSettings(const QString& host, const QString& port, const QString& password, const QString& timer);
    // The window on the ERP.INI of the test's folder.
    std::unique_ptr<MainWindow> makeWindow();
    // The window on an ERP.INI that logs in to the test server as the program's user, with the right password
    // unless another one is given.
    std::unique_ptr<MainWindow> windowOnServer(const QString& timer);
    std::unique_ptr<MainWindow> windowOnServer(const QString& password, const QString& timer);

    // The error reports and the plain messages shown so far.
    int reports() const;
    int messages() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    // How long the windows made from now on wait for the server; the program's own by default.
    LinkTimeouts m_timeouts;
    QList<DialogRequest> m_dialogs;
    // Plays the user while a dialog is open; the dialog closes when it returns.
    std::function<void(const DialogRequest&)> m_onDialog;
    // The dialogs are shown for real, recorded all the same, and the test answers them itself; m_onDialog is
    // not called.
    bool m_onScreen = false;
    int m_open = 0;    // dialogs open right now
    int m_maxOpen = 0; // the most ever open at once

private:
    void recordDialogs();
    void freshFolder();

    std::function<void()> m_freshTables;
};
