/*
 * Carries out the four modes that act on a named Windows service: install, uninstall, status and
 * running as the service. runInstanceMode checks the instance name, then dispatches. Each mode
 * opens the service control manager through openManager and keeps every handle in a Handle, which
 * closes it on return. install reads the settings first and creates the service. From then on it
 * deletes the service again if any later step fails, and it narrows the settings file's access
 * last. Results go to standard output through say, failures to the log, and each mode returns an
 * exit status that adds 77, 4 and 3 to Service's own.
 */
#include "InstanceModes.h"

#include "EventLog.h"
#include "Service.h"
#include "ServiceAccount.h"
#include "ServiceSettings.h"
#include "WindowsService.h"
#include "monitor/Failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include <windows.h>

namespace {

// What a failure of the service control manager's makes of the exit status.
constexpr int exitNoPermission = 77;
// Returned by uninstall and status for a name the service control manager does not know.
constexpr int exitNoSuchInstance = 4;
// Returned by status for every state but running.
constexpr int exitNotRunning = 3;
// How long --uninstall waits for a running instance to stop: its check in progress may wait out a time-out.
constexpr int stopWaitSeconds = 90;

// Writes one result line in UTF-8 to standard output and flushes it at once; failures go to the
// log instead.
void say(const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Closes the service control manager's handles.
struct Handle
{
    SC_HANDLE handle = nullptr;
    ~Handle()
    {
        if (handle)
            CloseServiceHandle(handle);
    }
    // Lets a Handle stand in a condition, as install's check for an existing service does.
    explicit operator bool() const { return handle != nullptr; }
};

// The default reads GetLastError at each call, so the call must come before any other Windows call
// that could reset it.
QString windowsError(DWORD error = GetLastError())
{
    return qt_error_string(int(error));
}

// NAME as systemd's instances have it: the service's name, its account and its files are all made from it.
bool isInstanceName(const QString& name)
{
    // Anchored, with 1 to 64 of the listed characters: "main-1" passes, while "a b" or an empty
    // name fails. This is why the name can go unquoted after --service in the service's command
    // line.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return valid.match(name).hasMatch();
}

// Opens the service control manager with the rights given; an error sentence and the exit status when it refuses.
std::optional<int> openManager(Handle& manager, DWORD rights, const QString& what, const Log& log)
{
    // On success, manager holds the handle and the result is empty; the caller goes on only when
    // no exit status comes back.
    manager.handle = OpenSCManagerW(nullptr, nullptr, rights);
    if (manager)
        return std::nullopt;
    // Taken at once, before logging runs, so that ERROR_ACCESS_DENIED is still there to be seen.
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        log.error(QStringLiteral("%1 needs an administrator: run it from a command prompt opened as administrator")
                      .arg(what));
        return exitNoPermission;
    }
    log.error(QStringLiteral("Cannot open the service control manager: ") + windowsError(error));
    return Service::exitFailed;
}

QString quoted(const QString& argument)
{
    return u'"' + argument + u'"';
}

// The settings file of an instance: the one given, made absolute, or %ProgramData%\Vortan\NAME.ini.
QString instanceSettingsPath(const ServiceOptions& options)
{
    // An empty --config picks NAME.ini in instancesFolder(). A given path is made absolute, so the
    // command line stored for the service does not depend on the directory install ran in.
    const QString path = options.configPath.isEmpty()
                             ? QDir(instancesFolder()).filePath(options.instance + QStringLiteral(".ini"))
                             : QFileInfo(options.configPath).absoluteFilePath();
    return QDir::toNativeSeparators(path);
}

bool setFailureActions(SC_HANDLE service)
{
    // A crash, or the watchdog's end of a stuck monitor, starts the service again after five seconds, as Restart=
    // on-failure with RestartSec=5 does; a day without one forgets the count.
    SC_ACTION actions[] = {{SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}};
    SERVICE_FAILURE_ACTIONSW failure = {};
    // 86400 seconds, one day.
    failure.dwResetPeriod = 24 * 60 * 60;
    // Three actions: the first, second and every further failure restart, because the last action
    // repeats for later failures.
    failure.cActions = DWORD(std::size(actions));
    failure.lpsaActions = actions;
    // Only a crash counts, not a stop that the service reports itself with its exit status: 64 (a bad argument) and
    // 78 (an unusable settings file) would only fail again, as RestartPreventExitStatus says on Linux. That is the
    // default of SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, which is therefore left as it is.
    return ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
}

// Refuses before changing anything: an unusable settings file gives exitConfig, and a refused
// manager gives 77 or exitFailed. An existing service of that name gives exitFailed. After
// CreateServiceW, every failure deletes the service again through undo.
int install(const ServiceOptions& options, const Log& log)
{
    const QString name = serviceName(options.instance);
    const QString settingsPath = instanceSettingsPath(options);
    // Refused before anything changes: the settings the service would run on, then the rights, then the name.
    if (const std::optional<QString> failure =
            catchFailure([&] { ServiceSettingsReader(settingsPath, QString(), log).readForRun(); })) {
        // readForRun ran with the installing user's rights, before the file's access list is
        // narrowed at the end.
        log.error(*failure);
        return Service::exitConfig;
    }
    Handle manager;
    if (const std::optional<int> refused =
            openManager(manager, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE, QStringLiteral("--install"), log))
        return *refused;
    const std::wstring nameW = name.toStdWString();
    // Opened only to learn whether the name is taken; the handle closes at the end of the if.
    if (Handle existing{OpenServiceW(manager.handle, nameW.c_str(), SERVICE_QUERY_STATUS)}) {
        log.error(QStringLiteral("The service %1 exists already: vortand --uninstall %2 removes it")
                      .arg(name, options.instance));
        return Service::exitFailed;
    }

    const QString exePath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // For the instance shop this gives "<exe>" --service shop --config "<settings>", with
    // --verbose added when it was given. The paths are quoted because they may hold blanks.
    QString command = quoted(exePath) + QStringLiteral(" --service ") + options.instance +
                      QStringLiteral(" --config ") + quoted(settingsPath);
    if (options.verbose)
        command += QStringLiteral(" --verbose");
    const std::wstring commandW = command.toStdWString();
    const std::wstring displayW = QStringLiteral("Vortan monitor for %1").arg(options.instance).toStdWString();
    const std::wstring accountW = serviceAccount(name).toStdWString();
    // SERVICE_AUTO_START starts the service with Windows. The account from serviceAccount is
    // passed with no password, the final nullptr.
    Handle service{CreateServiceW(manager.handle, nameW.c_str(), displayW.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandW.c_str(),
                                  nullptr, nullptr, nullptr, accountW.c_str(), nullptr)};
    if (!service) {
        log.error(QStringLiteral("Cannot make the service %1: %2").arg(name, windowsError()));
        return Service::exitFailed;
    }
    // Anything that fails from here takes the service away again.
    const auto undo = [&](const QString& why) {
        // DeleteService only marks the service for deletion; it goes once its last handle closes,
        // here when service is destroyed on return.
        DeleteService(service.handle);
        log.error(why + QStringLiteral("; the service %1 is not installed").arg(name));
        return Service::exitFailed;
    };
    std::wstring descriptionW = QStringLiteral("Keeps the tables of the restaurant %1 in step with its orders; "
                                               "settings from %2.")
                                    .arg(options.instance, settingsPath)
                                    .toStdWString();
    // The structure points into descriptionW, which lives until install returns.
    SERVICE_DESCRIPTIONW description = {descriptionW.data()};
    if (!ChangeServiceConfig2W(service.handle, SERVICE_CONFIG_DESCRIPTION, &description))
        return undo(QStringLiteral("Cannot describe the service: ") + windowsError());
    if (!setFailureActions(service.handle))
        return undo(QStringLiteral("Cannot give the service its recovery actions: ") + windowsError());
    // Every instance shares the one source; registering it again overwrites the same two values
    // with this executable's path.
    if (const QString failed = registerEventSource(exePath); !failed.isEmpty())
        return undo(failed);
    // The status line's file, which the service writes and vortand --status reads.
    const QString statusPath = statusFilePath(options.instance);
    QFile status(statusPath);
    // The file is made empty now so that it exists before its access list is set. Truncate empties
    // one that a service of the same name left behind.
    if (!QDir().mkpath(instancesFolder()) || !status.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return undo(QStringLiteral("Cannot make the status file %1: %2").arg(statusPath, status.errorString()));
    status.close();
    if (const QString failed = restrictToService(statusPath, name, ServiceAccess::Write); !failed.isEmpty()) {
        // The status file goes with the service, so a failed install leaves neither behind.
        QFile::remove(statusPath);
        return undo(failed);
    }
    // The settings file's access list last: nothing that fails after it would leave it changed.
    if (const QString failed = restrictToService(settingsPath, name, ServiceAccess::Read); !failed.isEmpty()) {
        // Same as above: no status file outlives a failed install.
        QFile::remove(statusPath);
        return undo(failed);
    }

    say(QStringLiteral("Installed the service %1 (\"Vortan monitor for %2\"), started with Windows, as the account %3; "
                       "its settings are %4, which SYSTEM, the Administrators and %3 alone may read. Start it now "
                       "with: sc start %1")
            .arg(name, options.instance, serviceAccount(name), settingsPath));
    return Service::exitOk;
}

// Stops a running instance, waiting up to stopWaitSeconds, then deletes it and its status file but
// keeps its settings. An unknown name gives 4 and refused access gives 77.
int uninstall(const ServiceOptions& options, const Log& log)
{
    const QString name = serviceName(options.instance);
    Handle manager;
    if (const std::optional<int> refused = openManager(manager, SC_MANAGER_CONNECT, QStringLiteral("--uninstall"), log))
        return *refused;
    const std::wstring nameW = name.toStdWString();
    Handle service{OpenServiceW(manager.handle, nameW.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)};
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            log.error(QStringLiteral("There is no service %1 to uninstall").arg(name));
            return exitNoSuchInstance;
        }
        if (error == ERROR_ACCESS_DENIED) {
            log.error(QStringLiteral("--uninstall needs an administrator: run it from a command prompt opened as "
                                     "administrator"));
            return exitNoPermission;
        }
        log.error(QStringLiteral("Cannot open the service %1: %2").arg(name, windowsError(error)));
        return Service::exitFailed;
    }
    SERVICE_STATUS status = {};
    // If the first query fails, the stop is skipped and the service is deleted directly.
    if (QueryServiceStatus(service.handle, &status) && status.dwCurrentState != SERVICE_STOPPED) {
        // The result is not checked; the loop decides by the state that ControlService and the
        // queries report.
        ControlService(service.handle, SERVICE_CONTROL_STOP, &status);
        // Polls every 250 ms, so 90 seconds is at most 90 * 4 = 360 polls. A failed query ends the
        // wait with the last state seen.
        for (int i = 0; i < stopWaitSeconds * 4 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
            Sleep(250);
            if (!QueryServiceStatus(service.handle, &status))
                break;
        }
        if (status.dwCurrentState != SERVICE_STOPPED) {
            log.error(QStringLiteral("The service %1 did not stop within %2 seconds; it stays installed")
                          .arg(name)
                          .arg(stopWaitSeconds));
            return Service::exitFailed;
        }
    }
    if (!DeleteService(service.handle)) {
        log.error(QStringLiteral("Cannot remove the service %1: %2").arg(name, windowsError()));
        return Service::exitFailed;
    }
    // Removed only once the service is gone; a failure to remove it is not reported.
    QFile::remove(statusFilePath(options.instance));
    say(QStringLiteral("Uninstalled the service %1; its settings file stays.").arg(name));
    return Service::exitOk;
}

// A stopped service that set its own code reports ERROR_SERVICE_SPECIFIC_ERROR, so an exit of 78
// reads "stopped with exit status 78". Any other non-zero code is a Windows error and is shown as
// its message. States without words, such as paused, show their number.
QString stateText(const SERVICE_STATUS& status)
{
    switch (status.dwCurrentState) {
    case SERVICE_RUNNING:
        return QStringLiteral("running");
    case SERVICE_START_PENDING:
        return QStringLiteral("starting");
    case SERVICE_STOP_PENDING:
        return QStringLiteral("stopping");
    case SERVICE_STOPPED:
        if (status.dwWin32ExitCode == ERROR_SERVICE_SPECIFIC_ERROR)
            return QStringLiteral("stopped with exit status %1").arg(status.dwServiceSpecificExitCode);
        if (status.dwWin32ExitCode != NO_ERROR)
            return QStringLiteral("stopped: %1").arg(windowsError(status.dwWin32ExitCode));
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("in state %1").arg(status.dwCurrentState);
    }
}

// Prints the state, then the status file's line when it has one. Returns exitOk only when the
// service is running, 3 for any other state, and 4 for an unknown name.
int status(const ServiceOptions& options, const Log& log)
{
    const QString name = serviceName(options.instance);
    Handle manager;
    if (const std::optional<int> refused = openManager(manager, SC_MANAGER_CONNECT, QStringLiteral("--status"), log))
        return *refused;
    const std::wstring nameW = name.toStdWString();
    Handle service{OpenServiceW(manager.handle, nameW.c_str(), SERVICE_QUERY_STATUS)};
    SERVICE_STATUS state = {};
    // One error path serves both calls: GetLastError holds whichever one failed, so an unknown
    // name from OpenServiceW arrives as ERROR_SERVICE_DOES_NOT_EXIST.
    if (!service || !QueryServiceStatus(service.handle, &state)) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            log.error(QStringLiteral("There is no service %1").arg(name));
            return exitNoSuchInstance;
        }
        log.error(QStringLiteral("Cannot ask how the service %1 is: %2").arg(name, windowsError(error)));
        return Service::exitFailed;
    }
    say(QStringLiteral("%1: %2.").arg(name, stateText(state)));
    QFile file(statusFilePath(options.instance));
    // A missing or unreadable status file adds nothing; trimmed drops surrounding blanks and line
    // feeds, so a blank file prints no line.
    if (file.open(QIODevice::ReadOnly)) {
        const QString line = QString::fromUtf8(file.readAll()).trimmed();
        if (!line.isEmpty())
            say(QStringLiteral("Last status: ") + line);
    }
    return state.dwCurrentState == SERVICE_RUNNING ? Service::exitOk : exitNotRunning;
}

} // namespace

int runInstanceMode(const ServiceOptions& options, const Log& log)
{
    // Checked for every mode, --service included, before any mode reaches the service control
    // manager.
    if (!isInstanceName(options.instance)) {
        log.error(QStringLiteral("\"%1\" cannot name an instance: use letters, digits, \"_\" and \"-\", at most 64 "
                                 "of them")
                      .arg(options.instance));
        return Service::exitUsage;
    }
    switch (options.mode) {
    case ServiceOptions::Mode::Install:
        return install(options, log);
    case ServiceOptions::Mode::Uninstall:
        return uninstall(options, log);
    case ServiceOptions::Mode::Status:
        return status(options, log);
    case ServiceOptions::Mode::AsService:
        return runAsService(options);
    // Any mode that is not one of the four is a usage error.
    default:
        return Service::exitUsage;
    }
}
