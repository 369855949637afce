#pragma once

#include "Log.h"

#include <QObject>
#include <QString>

#include <memory>

// Tells whoever supervises the service how it is: ready, reloading, stopping, a status line, and the watchdog's
// pings. Under systemd (Supervisor_linux.cpp) through the socket it names in NOTIFY_SOCKET; without the variable
// every message goes nowhere, quietly: a service started from a shell or by cron has no one to tell. Under the
// Windows service control manager (Supervisor_windows.cpp) as the service's states, the status line in a file that
// vortand --status reads, and a watchdog of its own; from a console, nowhere.
class Supervisor : public QObject
{
    Q_OBJECT

public:
    explicit Supervisor(const Log& log, QObject* parent = nullptr);
    ~Supervisor() override;

    // Starts the watchdog, whose pings come from the event loop, so that a check stuck in a call to the server
    // stops them and the supervisor restarts the service once its period has passed: under systemd at half the
    // period it gave in WATCHDOG_USEC, when WATCHDOG_PID is unset or names this process.
    void startWatchdog();

    void ready(const QString& status);
    void reloading();
    void stopping();
    void status(const QString& status);

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
};
