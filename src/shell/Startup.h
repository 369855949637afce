#pragma once

#include <QString>

// Applies a visual style compiled into the program, looked up by name without regard to case. An unknown name
// shows "Style '<name>' not found" and the application keeps its default look. Returns whether it applied.
bool applyStyle(const QString& name);

// The program: prepares the application, applies the "Sky" style, creates the main window with ERP.INI beside
// the executable and runs the event loop until the window has closed.
int runVortan(int argc, char** argv);
