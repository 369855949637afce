#pragma once

#include "Log.h"

#include <QString>

// The Windows Event Log as the service's log: Application, source "vortand", each line an event of its level
// (error, warning, information) whose text, from the message table built into vortand.exe, is the service's name
// and the line as the journal has it on Linux. Only the Windows build has it.

// The log of the service named (vortand-NAME).
Log eventLog(const QString& service);

// Makes the source known to the Event Log, its messages in the executable at exePath, so that Event Viewer shows the
// lines whole. Returns the sentence that says why it could not, or nothing.
QString registerEventSource(const QString& exePath);
