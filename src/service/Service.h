#pragma once

#include "CheckHistory.h"
#include "CommandLine.h"
#include "Log.h"
#include "RequestWatcher.h"
#include "ServiceSettings.h"
#include "StatusLine.h"
#include "Supervisor.h"
#include "monitor/MonitorCycle.h"
#include "monitor/TickResult.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

// The monitoring cycle as a service: the settings file given on the command line, a check every interval on a
// timer, the outcome in the log and in the supervisor's status line, and requests to stop or reload handled
// between checks. It shows
// nothing, so the table list is never shown and the cycle's view stays empty.
class Service : public QObject, private TickView
{
    Q_OBJECT

public:
    // The exit statuses of sysexits.h that a supervisor or a script can tell apart.
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 64;
    static constexpr int exitOsError = 71;
    static constexpr int exitConfig = 78;

    Service(const ServiceOptions& options, const Log& log, QObject* parent = nullptr);
    ~Service() override;

    // Reads the settings, logs the start, tests the connection, starts the timer, watches for requests and tells
    // the supervisor that it is ready. Returns exitOk when the service runs (it emits finished() when it ends),
    // exitConfig when the settings file is unusable, exitOsError when the requests cannot be watched.
    int start();
    // --once: one check; exitOk when it worked, exitFailed when it failed, exitConfig for the settings file.
    int runOnce();
    // --check: the connection test; exitOk when it connects, exitFailed when not, exitConfig as above.
    int check();

    // A stop (SIGTERM, SIGINT, Ctrl+C, the service manager's) ends the service, a reload (SIGHUP, PARAMCHANGE) reads
    // the settings again (unless they are systemd's copy made at start); never inside a check, which finishes
    // first. cause names the stop in the log.
    void askStop(const QString& cause);
    void askReload();

signals:
    void finished(int exitCode);

private:
    // For a single check or test: reads the settings (logging why they cannot be used) and applies them.
    bool takeSettings();
    void connectTo(const ServiceSettings& settings);
    // The "Connected to" line, with what the link is: encrypted or not, its TLS version, the server verified or not.
    void logConnected();
    // A link that fell back to plain text after a failed TLS handshake, said once for the settings in use.
    void sayFallbackOnce();
    void showTables(const QList<TableRow>&) override {}
    // Whether the connection test passed; a failure is logged and counts as the first of the checks'.
    bool testConnection();
    // What a check costs the server, said when the table list's counts go through no index on mesa and data.
    void adviseOnTheTableList();
    void tick();
    // After a check that took longer than the interval, the next waits a full interval from its end, so that a slow
    // server is not kept busy without a pause; the log says when that starts and when it ends.
    void paceAfter(std::chrono::milliseconds took);
    void actOnRequests();
    void reload();
    void stop();
    // The status line for the supervisor, as things stand now.
    QString statusNow() const;

    ServiceOptions m_options;
    Log m_log;
    ServiceSettingsReader m_file;
    MonitorCycle m_cycle;
    std::unique_ptr<RequestWatcher> m_requests;
    // Only the service that runs until a request ends it tells its supervisor how it is; --once and --check end by
    // themselves and say it with their exit status.
    std::unique_ptr<Supervisor> m_notifier;
    ServiceSettings m_settings;
    QTimer m_timer;
    CheckHistory m_history;
    std::optional<TickResult> m_lastResult;
    // While checks outlast their interval: the last one's time.
    std::optional<SlowCheck> m_slow;
    QString m_stopCause;
    bool m_reloadAsked = false;
    bool m_stopped = false;
    bool m_fallbackSaid = false;
};
