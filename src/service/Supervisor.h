#pragma once

#include "Log.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells systemd how the service is, through the socket it names in NOTIFY_SOCKET: ready, reloading, stopping,
// a status line for systemctl status, and the watchdog's pings. Without the variable every message goes
// nowhere, quietly: a service started from a shell or by cron has no one to tell.
class SystemdNotifier : public QObject
{
    Q_OBJECT

public:
    explicit SystemdNotifier(const Log& log, QObject* parent = nullptr);

    // Pings the watchdog at half the period systemd gave in WATCHDOG_USEC, when WATCHDOG_PID is unset or names
    // this process. The pings come from the event loop, so a check stuck in a call to the server stops them and
    // systemd restarts the service once the period has passed.
    void startWatchdog();

    void ready(const QString& status);
    void reloading();
    void stopping();
    void status(const QString& status);

private:
    void send(const QByteArray& assignments);
    static QByteArray statusAssignment(const QString& status);

    Log m_log;
    QTimer m_watchdog;
    bool m_warned = false;
};
