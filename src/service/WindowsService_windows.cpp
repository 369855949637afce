/*
 * Runs the instance under the service control manager, with two threads. runAsService builds the
 * Service, starts the control dispatcher on a thread of its own and runs the Qt event loop on the
 * calling thread. The manager calls serviceMain on a thread it gives the dispatcher; serviceMain
 * registers onControl, reports START_PENDING, queues beginService onto the event loop and blocks
 * on serviceEnded. onControl hands each control on through passRequest. Once the event loop
 * returns, runAsService reports STOPPED with the exit status and sets serviceEnded, which lets
 * serviceMain and then the dispatcher return.
 */
#include "WindowsService.h"

#include "EventLog.h"
#include "Log.h"
#include "Service.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace {

// The start's bound: a connection test may wait the connect time-out and then the server's answer.
constexpr DWORD startWaitHint = 90000;
constexpr DWORD stopWaitHint = 30000;

std::wstring serviceNameW;
QString instanceName;
std::atomic<SERVICE_STATUS_HANDLE> statusHandle = nullptr;
std::mutex statusMutex;
SERVICE_STATUS serviceStatus = {};
// Set when the service has reported its end: ServiceMain returns then, and with it the dispatcher.
HANDLE serviceEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Does nothing until serviceMain has a handle, so a process started from a console reports
// nothing. The mutex keeps serviceStatus whole when the event loop and the manager's threads
// report at once.
void report(DWORD state, int exitStatus = 0)
{
    const SERVICE_STATUS_HANDLE handle = statusHandle.load();
    if (!handle)
        return;
    const std::lock_guard lock(statusMutex);
    serviceStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    serviceStatus.dwCurrentState = state;
    // Only a running service takes STOP, SHUTDOWN and PARAMCHANGE; while a start or stop is
    // pending, the manager sends none of them.
    serviceStatus.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE : 0;
    // The service's own exit status, as sc query shows it beside ERROR_SERVICE_SPECIFIC_ERROR.
    serviceStatus.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    serviceStatus.dwServiceSpecificExitCode = DWORD(exitStatus);
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // The check point rises with each pending report and falls back to 0 otherwise: START_PENDING
    // gives 1, RUNNING 0, and a later STOP_PENDING gives 1 again.
    serviceStatus.dwCheckPoint = pending ? serviceStatus.dwCheckPoint + 1 : 0;
    serviceStatus.dwWaitHint = state == SERVICE_START_PENDING ? startWaitHint : pending ? stopWaitHint : 0;
    SetServiceStatus(handle, &serviceStatus);
}

// Runs on the dispatcher's thread. INTERROGATE needs no answer beyond NO_ERROR, since the manager
// keeps the last status reported.
DWORD WINAPI onControl(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        passRequest(OutsideRequest::Stop);
        return NO_ERROR;
    case SERVICE_CONTROL_SHUTDOWN:
        passRequest(OutsideRequest::Shutdown);
        return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
        passRequest(OutsideRequest::Reload);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// What the event loop does once the service control manager has the service: it starts.
std::function<void()> beginService;
std::atomic<DWORD> registrationError = ERROR_SUCCESS;

void WINAPI serviceMain(DWORD, LPWSTR*)
{
    const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(serviceNameW.c_str(), onControl, nullptr);
    // Without a handle nothing can be reported, so the event loop ends with exitOsError and
    // runAsService logs the error.
    if (!handle) {
        registrationError = GetLastError();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(Service::exitOsError); });
        return;
    }
    statusHandle = handle;
    report(SERVICE_START_PENDING);
    QMetaObject::invokeMethod(qApp, beginService, Qt::QueuedConnection);
    // Returns only after runAsService has reported STOPPED, so that report is made while the
    // handle still stands.
    WaitForSingleObject(serviceEnded, INFINITE);
}

} // namespace

QString serviceName(const QString& instance)
{
    return QStringLiteral("vortand-") + instance;
}

QString instancesFolder()
{
    // Asked of Windows rather than of %ProgramData%, which a service's environment need not hold as a console's does.
    QString programData = QStringLiteral("C:\\ProgramData");
    wchar_t* folder = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder) == S_OK)
        programData = QString::fromWCharArray(folder);
    // The buffer is freed whether or not the call succeeded; on failure the fixed path is used.
    CoTaskMemFree(folder);
    return QDir::toNativeSeparators(QDir(programData).filePath(QStringLiteral("Vortan")));
}

QString statusFilePath(const QString& instance)
{
    return QDir::toNativeSeparators(
        QDir(instancesFolder()).filePath(serviceName(instance) + QStringLiteral(".status")));
}

bool runsAsService()
{
    return statusHandle.load() != nullptr;
}

QString runningInstance()
{
    return instanceName;
}

void reportRunning()
{
    report(SERVICE_RUNNING);
}

void reportStopping()
{
    report(SERVICE_STOP_PENDING);
}

int runAsService(const ServiceOptions& options)
{
    instanceName = options.instance;
    serviceNameW = serviceName(options.instance).toStdWString();
    const Log log = eventLog(serviceName(options.instance));
    Service service(options, log);
    QObject::connect(&service, &Service::finished, qApp, &QCoreApplication::exit, Qt::QueuedConnection);
    // Captures the Service by reference: it lives on this stack until exec has returned, after
    // which nothing runs beginService.
    beginService = [&service] {
        const int started = service.start();
        if (started != Service::exitOk)
            QCoreApplication::exit(started);
    };

    std::atomic<DWORD> dispatcherError = ERROR_SUCCESS;
    // StartServiceCtrlDispatcherW blocks until serviceMain returns; outside the manager it fails
    // at once, with ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
    std::thread dispatcher([&dispatcherError] {
        SERVICE_TABLE_ENTRYW table[] = {{serviceNameW.data(), serviceMain}, {nullptr, nullptr}};
        if (StartServiceCtrlDispatcherW(table))
            return;
        dispatcherError = GetLastError();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(Service::exitUsage); });
    });
    // The loop ends on Service::finished, a failed start, or either failure path queued above.
    const int exitStatus = QCoreApplication::exec();
    if (registrationError != ERROR_SUCCESS) {
        log.error(QStringLiteral("Cannot take the service's controls from the service control manager: ") +
                  qt_error_string(int(registrationError.load())));
        // The dispatcher waits for a service that never reported: the process ends without it.
        dispatcher.detach();
        return Service::exitOsError;
    }
    if (dispatcherError != ERROR_SUCCESS) {
        const QString sentence =
            dispatcherError == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                ? QStringLiteral("--service runs vortand as the service control manager starts it: start the service "
                                 "with sc start %1, or run vortand without --service")
                      .arg(serviceName(options.instance))
                : QStringLiteral("Cannot connect to the service control manager: ") +
                      qt_error_string(int(dispatcherError.load()));
        // The dispatcher has already returned from its failed call, so the join does not wait.
        dispatcher.join();
        Log::standardError().error(sentence);
        return Service::exitUsage;
    }
    // STOPPED must be reported before the event is set: serviceMain's return ends the dispatcher,
    // and with it the manager's use of the handle.
    report(SERVICE_STOPPED, exitStatus);
    SetEvent(serviceEnded);
    dispatcher.join();
    return exitStatus;
}
