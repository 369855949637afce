#include "RequestWatcher.h"

#include "WindowsService.h"

#include <QMetaObject>

#include <mutex>
#include <utility>
#include <vector>

#include <windows.h>

namespace {

// The console's handler and the service control manager's run on threads of their own: they leave the requests
// here, and the watcher of the event loop takes them.
std::mutex watchMutex;
RequestWatcher* activeWatcher = nullptr;
std::vector<OutsideRequest> pendingRequests;
// Set once the watcher is gone, which is when the service has stopped.
HANDLE watcherGone = CreateEventW(nullptr, TRUE, FALSE, nullptr);

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        passRequest(OutsideRequest::ConsoleInterrupt);
        return TRUE;
    case CTRL_BREAK_EVENT:
        passRequest(OutsideRequest::ConsoleBreak);
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // Windows ends the process once this returns, and within five seconds anyway: the check in progress gets
        // that long to finish, the link to be closed and the log to say so.
        passRequest(OutsideRequest::ConsoleClose);
        WaitForSingleObject(watcherGone, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct RequestWatcher::Platform
{};

void passRequest(OutsideRequest request)
{
    const std::lock_guard lock(watchMutex);
    pendingRequests.push_back(request);
    if (activeWatcher)
        QMetaObject::invokeMethod(activeWatcher, &RequestWatcher::readRequests, Qt::QueuedConnection);
}

void RequestWatcher::holdRequests()
{
    // Ctrl+C is ignored, and children inherit that; Ctrl+Break and the close still end a run that watches none.
    SetConsoleCtrlHandler(nullptr, TRUE);
}

void RequestWatcher::releaseRequests()
{
    SetConsoleCtrlHandler(nullptr, FALSE);
}

RequestWatcher::RequestWatcher(QObject* parent) : QObject(parent), m_platform(std::make_unique<Platform>())
{
    if (!SetConsoleCtrlHandler(nullptr, FALSE) || !SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        m_error = qt_error_string(int(GetLastError()));
        return;
    }
    const std::lock_guard lock(watchMutex);
    activeWatcher = this;
    ResetEvent(watcherGone);
    // A request that came before the watcher did is read as the event loop starts.
    if (!pendingRequests.empty())
        QMetaObject::invokeMethod(this, &RequestWatcher::readRequests, Qt::QueuedConnection);
}

RequestWatcher::~RequestWatcher()
{
    if (!m_error.isEmpty())
        return;
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard lock(watchMutex);
    activeWatcher = nullptr;
    SetEvent(watcherGone);
}

void RequestWatcher::readRequests()
{
    std::vector<OutsideRequest> requests;
    {
        const std::lock_guard lock(watchMutex);
        std::swap(requests, pendingRequests);
    }
    for (const OutsideRequest request : requests) {
        switch (request) {
        case OutsideRequest::Reload:
            emit reloadAsked();
            break;
        case OutsideRequest::Stop:
            emit stopAsked(QStringLiteral("SERVICE_CONTROL_STOP"));
            break;
        case OutsideRequest::Shutdown:
            emit stopAsked(QStringLiteral("SERVICE_CONTROL_SHUTDOWN"));
            break;
        case OutsideRequest::ConsoleInterrupt:
            emit stopAsked(QStringLiteral("Ctrl+C"));
            break;
        case OutsideRequest::ConsoleBreak:
            emit stopAsked(QStringLiteral("Ctrl+Break"));
            break;
        case OutsideRequest::ConsoleClose:
            emit stopAsked(QStringLiteral("the console's closing"));
            break;
        }
    }
}
