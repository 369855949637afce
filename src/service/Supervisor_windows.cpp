#include "Supervisor.h"

#include "WindowsService.h"
#include "settings/OneLine.h"

#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

// As WatchdogSec in the Linux unit: longer than a connect time-out (10 s) plus a read time-out (60 s) plus a slow
// check, so that only a monitor stuck beyond its own time-outs is ended.
constexpr std::chrono::seconds watchdogPeriod(180);
constexpr std::chrono::seconds heartbeatInterval(10);

} // namespace

// The service control manager has no watchdog: a thread of the service's own ends the process when the event loop
// has not beaten for the period, without reporting a stop, which the manager takes for a crash and answers with
// the recovery actions that vortand --install set: the service starts again.
struct Supervisor::Platform
{
    explicit Platform(const Log& log) : log(log) {}
    ~Platform() { stopWatchdog(); }

    void stopWatchdog()
    {
        heartbeat.stop();
        {
            const std::lock_guard lock(mutex);
            ending = true;
        }
        woken.notify_all();
        if (watcher.joinable())
            watcher.join();
    }

    void watch()
    {
        std::unique_lock lock(mutex);
        while (!woken.wait_for(lock, std::chrono::seconds(1), [this] { return ending; })) {
            const auto silent = Clock::now() - Clock::time_point(Clock::duration(lastBeat.load()));
            if (silent < watchdogPeriod)
                continue;
            log.error(QStringLiteral("The checks have not returned to the event loop for %1 seconds, longer than "
                                     "their own time-outs: the service ends, and its recovery starts it again")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(silent).count()));
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }

    void writeStatus(const QString& status)
    {
        if (!runsAsService())
            return;
        QFile file(statusFilePath(runningInstance()));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(oneLine(status).toUtf8() + '\n') > 0)
            return;
        // Only vortand --status reads it, and the log has the rest: said once.
        if (!statusWarned)
            log.warning(QStringLiteral("Cannot keep the status line in %1 for vortand --status: %2")
                            .arg(file.fileName(), file.errorString()));
        statusWarned = true;
    }

    Log log;
    QTimer heartbeat;
    std::atomic<Clock::rep> lastBeat{0};
    std::thread watcher;
    std::mutex mutex;
    std::condition_variable woken;
    bool ending = false;
    bool statusWarned = false;
};

Supervisor::Supervisor(const Log& log, QObject* parent) : QObject(parent), m_platform(std::make_unique<Platform>(log))
{
    connect(&m_platform->heartbeat, &QTimer::timeout, this,
            [this] { m_platform->lastBeat = Clock::now().time_since_epoch().count(); });
}

Supervisor::~Supervisor() = default;

void Supervisor::startWatchdog()
{
    if (!runsAsService() || m_platform->watcher.joinable())
        return;
    m_platform->lastBeat = Clock::now().time_since_epoch().count();
    m_platform->heartbeat.start(heartbeatInterval);
    m_platform->watcher = std::thread([this] { m_platform->watch(); });
}

void Supervisor::ready(const QString& status)
{
    reportRunning();
    m_platform->writeStatus(status);
}

void Supervisor::reloading()
{
    // The service control manager has no state for a reload: the service stays RUNNING while it reads the file.
}

void Supervisor::stopping()
{
    m_platform->stopWatchdog();
    reportStopping();
}

void Supervisor::status(const QString& status)
{
    m_platform->writeStatus(status);
}
