#pragma once

#include "CommandLine.h"

#include <QString>

// vortand.exe as a service of the Windows service control manager: the pieces that the Windows files of the other
// jobs share. Only the Windows build has it.

// The service's name for an instance: "vortand-NAME".
QString serviceName(const QString& instance);
// The folder of the instances' default settings files and of their status files: %ProgramData%\Vortan.
QString instancesFolder();
// The file in which the service keeps its status line for vortand --status.
QString statusFilePath(const QString& instance);

// Runs the instance as the service control manager starts it: connects to the manager, reports the start, runs the
// service until a STOP or SHUTDOWN, reports its end with the exit status. Returns the exit status.
int runAsService(const ServiceOptions& options);

// Whether this process runs as a service; the rest reports nothing when it does not.
bool runsAsService();
// The instance's name while it runs as a service.
QString runningInstance();
void reportRunning();
void reportStopping();

// A request from outside, as the Windows side gets it, on any thread.
enum class OutsideRequest
{
    Stop,
    Shutdown,
    Reload,
    ConsoleInterrupt,
    ConsoleBreak,
    ConsoleClose,
};
// Hands a request to the event loop's RequestWatcher (RequestWatcher_windows.cpp); safe from any thread.
void passRequest(OutsideRequest request);
