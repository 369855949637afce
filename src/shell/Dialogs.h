#pragma once

#include <QString>

#include <functional>

// Every modal dialog of the program goes through here. Tests install a handler that records the dialogs
// (and may spin an event loop to play a user who is slow to answer) instead of blocking on a real one.
struct DialogRequest
{
    enum class Kind
    {
        ErrorReport,   // title "Vortan", stop icon, one OK button
        Message,       // title "Vortan", no icon, one OK button answering Enter and Esc
        StyleNotFound, // title "Error", one "&Close" button
    };
    Kind kind;
    QString title;
    QString text;
    // Called once, when the dialog is on the screen with its text drawn; a handler that stands in for the dialog
    // calls it when it takes the request. Empty when nobody waits for it.
    std::function<void()> shown = {};
};

namespace Dialogs {

// The application title: the task-bar text and the title of every message box.
inline const QString applicationTitle = QStringLiteral("Vortan");

using Handler = std::function<void(const DialogRequest&)>;

// Replaces the real dialogs; an empty handler restores them.
void setHandler(Handler handler);

// Shows the dialog modally and returns when it has been closed.
void show(const DialogRequest& request);

// The dialog itself, on the screen, whatever handler is installed.
void showOnScreen(const DialogRequest& request);

// The standard error report for a failure's message; shown as in DialogRequest.
void showErrorReport(const QString& message, std::function<void()> shown = {});

// A plain message of the program, such as the connection test's.
void showMessage(const QString& text);

} // namespace Dialogs

// Runs one event handler; a failure is shown as the standard error report and the program goes on.
// Returns false when the handler failed.
bool runGuarded(const std::function<void()>& handler);
