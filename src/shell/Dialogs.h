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
};

namespace Dialogs {

// The application title: the task-bar text and the title of every message box.
inline const QString applicationTitle = QStringLiteral("Vortan");

using Handler = std::function<void(const DialogRequest&)>;

// Replaces the real dialogs; an empty handler restores them.
void setHandler(Handler handler);

// Shows the dialog modally and returns when it has been closed.
void show(const DialogRequest& request);

// The standard error report for a failure's message.
void showErrorReport(const QString& message);

// A plain message of the program, such as the connection test's.
void showMessage(const QString& text);

} // namespace Dialogs

// Runs one event handler; a failure is shown as the standard error report and the program goes on.
// Returns false when the handler failed.
bool runGuarded(const std::function<void()>& handler);
