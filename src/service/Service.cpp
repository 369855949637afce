#include "Service.h"

#include "monitor/Failure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>

#include <exception>

namespace {

CheckHistory::Clock::time_point now()
{
    return CheckHistory::Clock::now();
}

} // namespace

Service::Service(const ServiceOptions& options, const Log& log, QObject* parent)
    : QObject(parent), m_options(options), m_log(log), m_file(options.configPath, options.configName, log)
{
    // The same timer as the window's, so the checks keep the same pace.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        tick();
        // A request that came during the check is acted on before the next timeout, which is already due when
        // the check took longer than the interval. Qt's event dispatchers happen to serve descriptors before
        // timers; reading here keeps that from mattering.
        m_requests->readRequests();
    });
}

Service::~Service()
{
    m_timer.stop();
    m_cycle.disconnect();
}

void Service::connectTo(const ServiceSettings& settings)
{
    // The old link closes; the next check connects with these settings.
    m_cycle.apply(settings.link);
    m_fallbackSaid = false;
}

void Service::logConnected()
{
    const LinkDescription link = m_cycle.describe();
    const QString line = QStringLiteral("Connected to ") + link.where + QStringLiteral(": ") + link.security;
    if (!link.fellBack) {
        m_log.info(line);
    } else {
        m_log.warning(line);
        m_fallbackSaid = true;
    }
}

void Service::sayFallbackOnce()
{
    const LinkDescription link = m_cycle.describe();
    if (m_fallbackSaid || !link.fellBack)
        return;
    m_fallbackSaid = true;
    m_log.warning(QStringLiteral("The link to %1 is %2").arg(link.where, link.security));
}

bool Service::testConnection()
{
    if (const std::optional<QString> failure = catchFailure([this] { m_cycle.test(); })) {
        // The checks that follow fail the same way; the log says it once.
        m_history.failed(*failure, now());
        m_log.error(QStringLiteral("Connection test failed, the checks go on: ") + *failure);
        return false;
    }
    logConnected();
    return true;
}

int Service::start()
{
    ServiceSettings settings;
    if (const std::optional<QString> failure = catchFailure([&] { settings = m_file.readForRun(); })) {
        m_log.error(*failure);
        return exitConfig;
    }
    m_requests = std::make_unique<RequestWatcher>();
    if (!m_requests->isValid()) {
        m_log.error(QStringLiteral("Cannot watch for signals: ") + m_requests->errorString());
        return exitOsError;
    }
    connect(m_requests.get(), &RequestWatcher::stopAsked, this, &Service::askStop);
    connect(m_requests.get(), &RequestWatcher::reloadAsked, this, &Service::askReload);
    m_notifier = std::make_unique<Supervisor>(m_log);
    m_file.warnIfReadableByOthers();
    m_settings = settings;
    connectTo(m_settings);
    const int interval = monitorInterval(m_settings.values);
    m_log.info(QStringLiteral("vortand %1 started: %2, a check every %3 ms, settings from %4")
                   .arg(QCoreApplication::applicationVersion(), m_cycle.describe().where)
                   .arg(interval)
                   .arg(m_file.name()));
    // As in the window: without a host there is nothing to test, and the checks go on with the built-in settings.
    if (m_settings.values.host.isEmpty())
        m_log.info(QStringLiteral("HOST is empty: no connection test, the checks use the built-in settings"));
    else if (testConnection())
        adviseOnTheTableList();
    m_timer.start(interval);
    m_notifier->startWatchdog();
    m_notifier->ready(statusNow());
    return exitOk;
}

bool Service::takeSettings()
{
    ServiceSettings settings;
    if (const std::optional<QString> failure = catchFailure([&] { settings = m_file.read(); })) {
        m_log.error(*failure);
        return false;
    }
    m_file.warnIfReadableByOthers();
    m_settings = settings;
    connectTo(m_settings);
    return true;
}

int Service::runOnce()
{
    // One check needs no interval, so an interval that would never start one is no reason to refuse it.
    if (!takeSettings())
        return exitConfig;
    tick();
    m_cycle.disconnect();
    return m_history.isFailing() ? exitFailed : exitOk;
}

int Service::check()
{
    if (!takeSettings())
        return exitConfig;
    // Unlike the start, an empty host is tested too: the built-in settings are what the checks would use.
    if (const std::optional<QString> refused = catchFailure([this] { m_cycle.test(); })) {
        m_log.error(QStringLiteral("Connection test failed: ") + *refused);
        return exitFailed;
    }
    logConnected();
    adviseOnTheTableList();
    return exitOk;
}

void Service::adviseOnTheTableList()
{
    TableListPlan plan;
    if (const std::optional<QString> failure = catchFailure([&] { plan = m_cycle.explainTableList(); })) {
        m_log.warning(QStringLiteral("What a check costs the server is not known: its plan for the table list could "
                                     "not be read: ") +
                      *failure);
        return;
    }
    if (plan.verdict == TableListPlan::Verdict::NotIndexed)
        m_log.warning(plan.advice);
}

void Service::paceAfter(std::chrono::milliseconds took)
{
    const std::chrono::milliseconds interval(m_timer.interval());
    if (took <= interval) {
        if (m_slow)
            m_log.info(QStringLiteral("Checks fit their interval again: the last one took %1 ms, the interval is %2 "
                                      "ms")
                           .arg(took.count())
                           .arg(interval.count()));
        m_slow.reset();
        return;
    }
    // The timer fell due while the check ran: started anew, it waits a whole interval from now.
    m_timer.start(int(interval.count()));
    if (!m_slow)
        m_log.warning(slowCheckText({took, interval}));
    m_slow = SlowCheck{took, interval};
}

void Service::tick()
{
    const auto started = std::chrono::steady_clock::now();
    TickResult result;
    if (const std::optional<QString> failure = catchFailure([&] { result = m_cycle.tick(*this); })) {
        if (m_history.failed(*failure, now()))
            m_log.error(QStringLiteral("Check failed: ") + *failure);
    } else {
        m_lastResult = result;
        sayFallbackOnce();
        if (const std::optional<CheckHistory::Recovery> recovery = m_history.succeeded(now())) {
            m_log.info(QStringLiteral("Checks work again after %1 over %2")
                           .arg(plural(recovery->failures, "failed check", "failed checks"))
                           .arg(durationText(std::chrono::duration_cast<std::chrono::milliseconds>(recovery->over))));
        }
        if (m_options.verbose) {
            if (result.outcome == TickResult::Outcome::NoTables)
                m_log.info(QStringLiteral("Checked: mesa has no tables, nothing was sent"));
            else
                m_log.info(QStringLiteral("Checked %1 tables: %2 statements sent, %3 of them changed a row")
                               .arg(result.tables())
                               .arg(result.statements)
                               .arg(result.changed));
        }
    }
    // Only the checks on the timer keep a pace; --once makes one and ends.
    if (m_timer.isActive())
        paceAfter(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started));
    if (m_notifier)
        m_notifier->status(statusNow());
}

void Service::askStop(const QString& cause)
{
    if (m_stopCause.isEmpty())
        m_stopCause = cause;
    // Never inside a check: the requests are read from the event loop, which does not run while one does.
    actOnRequests();
}

void Service::askReload()
{
    m_reloadAsked = true;
    actOnRequests();
}

void Service::actOnRequests()
{
    if (!m_stopCause.isEmpty()) {
        stop();
    } else if (m_reloadAsked) {
        m_reloadAsked = false;
        reload();
    }
}

void Service::reload()
{
    // Reading the copy again would only find what it held at start, and telling systemd of a reload would
    // pretend otherwise.
    if (m_file.isCredentialCopy()) {
        m_log.warning(QStringLiteral("SIGHUP changes nothing: the settings are systemd's copy of %1, made when the "
                                     "service started; restart the service to read the file again")
                          .arg(m_file.name()));
        return;
    }
    // Ready again once the new settings apply, or once it is clear that the running ones stay.
    m_notifier->reloading();
    const auto ready = qScopeGuard([this] { m_notifier->ready(statusNow()); });
    ServiceSettings settings;
    if (const std::optional<QString> failure = catchFailure([&] { settings = m_file.readForRun(); })) {
        m_log.error(QStringLiteral("Settings not read again, the running ones stay: ") + *failure);
        return;
    }
    const int interval = monitorInterval(settings.values);
    const bool connectionChanged = settings.link != m_settings.link;
    const bool intervalChanged = interval != m_timer.interval();
    m_settings = settings;
    if (!connectionChanged && !intervalChanged) {
        m_log.info(QStringLiteral("Settings read again from %1: nothing changed").arg(m_file.name()));
        return;
    }
    // A new interval restarts the timer: the next check comes one new interval from now.
    if (intervalChanged)
        m_timer.start(interval);
    if (connectionChanged)
        connectTo(m_settings);
    if (connectionChanged)
        m_log.info(QStringLiteral("Settings read again from %1: the next check connects to %2, a check every %3 ms")
                       .arg(m_file.name(), m_cycle.describe().where)
                       .arg(interval));
    else
        m_log.info(QStringLiteral("Settings read again from %1: a check every %2 ms from now on")
                       .arg(m_file.name())
                       .arg(interval));
    if (connectionChanged && !m_settings.values.host.isEmpty())
        testConnection();
}

QString Service::statusNow() const
{
    return statusLine(m_lastResult, m_history, now(), QDateTime::currentDateTime(), m_slow);
}

void Service::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_notifier->stopping();
    m_timer.stop();
    m_cycle.disconnect();
    m_log.info(QStringLiteral("Stopped on %1").arg(m_stopCause));
    emit finished(exitOk);
}
