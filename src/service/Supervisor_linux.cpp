#include "SystemdNotifier.h"

#include "settings/OneLine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <systemd/sd-daemon.h>

SystemdNotifier::SystemdNotifier(const Log& log, QObject* parent) : QObject(parent), m_log(log)
{
    // A ping that comes late by the coarse timer's slack eats into the half period that is the margin.
    m_watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { send("WATCHDOG=1"); });
}

void SystemdNotifier::startWatchdog()
{
    uint64_t period = 0;
    const int enabled = sd_watchdog_enabled(0, &period);
    if (enabled < 0) {
        m_log.warning(QStringLiteral("WATCHDOG_USEC=%1 and WATCHDOG_PID=%2 cannot be read: no watchdog pings")
                          .arg(QString::fromLocal8Bit(qgetenv("WATCHDOG_USEC")),
                               QString::fromLocal8Bit(qgetenv("WATCHDOG_PID"))));
        return;
    }
    if (enabled == 0)
        return;
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(period / 2));
    // A period under two milliseconds is no use to anyone, but must not make a timer that never waits.
    m_watchdog.start(std::max(half, std::chrono::milliseconds(1)));
}

void SystemdNotifier::ready(const QString& status)
{
    send("READY=1\n" + statusAssignment(status));
}

void SystemdNotifier::reloading()
{
    // systemd from version 253 takes a reload as begun only with the monotonic clock's time beside it.
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 microseconds = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    send("RELOADING=1\nMONOTONIC_USEC=" + QByteArray::number(microseconds));
}

void SystemdNotifier::stopping()
{
    m_watchdog.stop();
    send("STOPPING=1");
}

void SystemdNotifier::status(const QString& status)
{
    send(statusAssignment(status));
}

QByteArray SystemdNotifier::statusAssignment(const QString& status)
{
    // A line break would end the assignment and make the rest another.
    return "STATUS=" + oneLine(status).toUtf8();
}

void SystemdNotifier::send(const QByteArray& assignments)
{
    const int sent = sd_notify(0, assignments.constData());
    if (sent >= 0 || m_warned)
        return;
    // systemd waits for a readiness that never comes and ends the service; the log says why, once.
    m_warned = true;
    m_log.warning(
        QStringLiteral("Cannot tell systemd how the service is through NOTIFY_SOCKET=%1: %2")
            .arg(QString::fromLocal8Bit(qgetenv("NOTIFY_SOCKET")), QString::fromLocal8Bit(std::strerror(-sent))));
}
