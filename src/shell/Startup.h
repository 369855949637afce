#pragma once

#include <QString>

// Applies a visual style compiled into the program, looked up by name without regard to case. An unknown name
// shows "Style '<name>' not found" and the application keeps its default look. Returns whether it applied.
bool applyStyle(const QString& name);

// Prepares the application as the program runs: Qt's own words read in the system's language, the window's font,
// the "Sky" style, the application's name, version and icon.
void prepareApplication();

// The program: prepares the application, creates the main window with ERP.INI beside the executable and runs the
// event loop until the window has closed.
int runVortan(int argc, char** argv);
