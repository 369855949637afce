#include "Supervisor.h"

#include "settings/OneLine.h"

#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <systemd/sd-daemon.h>

namespace {

QByteArray statusAssignment(const QString& status)
{
    // A line break would end the assignment and make the rest another.
    return "STATUS=" + oneLine(status).toUtf8();
}

} // namespace

struct Supervisor::Platform
{
    explicit Platform(const Log& log) : log(log) {}

    void send(const QByteArray& assignments)
    {
        const int sent = sd_notify(0, assignments.constData());
        if (sent >= 0 || warned)
            return;
        // systemd waits for a readiness that never comes and ends the service; the log says why, once.
        warned = true;
        log.warning(
            QStringLiteral("Cannot tell systemd how the service is through NOTIFY_SOCKET=%1: %2")
                .arg(QString::fromLocal8Bit(qgetenv("NOTIFY_SOCKET")), QString::fromLocal8Bit(std::strerror(-sent))));
    }

    Log log;
    QTimer watchdog;
    bool warned = false;
};

Supervisor::Supervisor(const Log& log, QObject* parent) : QObject(parent), m_platform(std::make_unique<Platform>(log))
{
    // A ping that comes late by the coarse timer's slack eats into the half period that is the margin.
    m_platform->watchdog.setTimerType(Qt::PreciseTimer);
    connect(&m_platform->watchdog, &QTimer::timeout, this, [this] { m_platform->send("WATCHDOG=1"); });
}

Supervisor::~Supervisor() = default;

void Supervisor::startWatchdog()
{
    uint64_t period = 0;
    const int enabled = sd_watchdog_enabled(0, &period);
    if (enabled < 0) {
        m_platform->log.warning(QStringLiteral("WATCHDOG_USEC=%1 and WATCHDOG_PID=%2 cannot be read: no watchdog pings")
                                    .arg(QString::fromLocal8Bit(qgetenv("WATCHDOG_USEC")),
                                         QString::fromLocal8Bit(qgetenv("WATCHDOG_PID"))));
        return;
    }
    if (enabled == 0)
        return;
    const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(period / 2));
    // A period under two milliseconds is no use to anyone, but must not make a timer that never waits.
    m_platform->watchdog.start(std::max(half, std::chrono::milliseconds(1)));
}

void Supervisor::ready(const QString& status)
{
    m_platform->send("READY=1\n" + statusAssignment(status));
}

void Supervisor::reloading()
{
    // systemd from version 253 takes a reload as begun only with the monotonic clock's time beside it.
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 microseconds = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    m_platform->send("RELOADING=1\nMONOTONIC_USEC=" + QByteArray::number(microseconds));
}

void Supervisor::stopping()
{
    m_platform->watchdog.stop();
    m_platform->send("STOPPING=1");
}

void Supervisor::status(const QString& status)
{
    m_platform->send(statusAssignment(status));
}
