#pragma once

#include "CommandLine.h"
#include "Log.h"

// The modes that work on a named instance (Install, Uninstall, Status, AsService), which only Windows has: there
// vortand registers its instances with the service control manager itself (InstanceModes_windows.cpp). On POSIX
// systemd makes the instances, and the command line offers none of these modes (InstanceModes_posix.cpp). Runs in
// the QCoreApplication that runService made; log is standard error's. Returns the exit status.
int runInstanceMode(const ServiceOptions& options, const Log& log);
