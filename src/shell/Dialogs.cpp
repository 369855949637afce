/*
 * Sends every modal dialog through show(). An installed handler, such as a test's, takes the
 * request. Otherwise showOnScreen builds a message box that reports, once, when its first paint is
 * done. The handler lives in one function-local static shared by the whole process and replaced by
 * setHandler. runGuarded wraps an event handler and turns a caught failure into the standard error
 * report.
 */
#include "Dialogs.h"

#include "ErrorReport.h"
#include "monitor/Failure.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace {

Dialogs::Handler& handler()
{
    // Built on first use and empty until setHandler installs one.
    static Dialogs::Handler instance;
    return instance;
}

// The box tells when its first paint has reached the screen: the call is queued behind the paint, which draws the
// box and all its children in one pass, and dropped if the box is gone by then.
class MessageBox : public QMessageBox
{
public:
    explicit MessageBox(std::function<void()> shown) : m_shown(std::move(shown)) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMessageBox::paintEvent(event);
        // exchange empties m_shown, so only the first paint queues the call. The box is the call's
        // context, so the call is dropped if the box is gone first.
        if (m_shown)
            QMetaObject::invokeMethod(this, std::exchange(m_shown, nullptr), Qt::QueuedConnection);
    }

private:
    std::function<void()> m_shown;
};

} // namespace

namespace Dialogs {

void showOnScreen(const DialogRequest& request)
{
    MessageBox box(request.shown);
    box.setWindowTitle(request.title);
    box.setText(request.text);
    switch (request.kind) {
    case DialogRequest::Kind::ErrorReport:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case DialogRequest::Kind::Message:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        // Only the plain message makes OK the answer to Esc.
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case DialogRequest::Kind::StyleNotFound: {
        box.setIcon(QMessageBox::Critical);
        // RejectRole makes this button the box's answer when it is closed without a choice.
        QPushButton* close = box.addButton(QStringLiteral("&Close"), QMessageBox::RejectRole);
        box.setDefaultButton(close);
        box.setEscapeButton(close);
        break;
    }
    }
    // Blocks in a nested event loop until the box closes. The box lives on this stack, so its
    // queued shown call cannot outlive it.
    box.exec();
}

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void show(const DialogRequest& request)
{
    if (handler())
        handler()(request);
    else
        showOnScreen(request);
}

void showErrorReport(const QString& message, std::function<void()> shown)
{
    // errorReportText appends the full stop the report text needs.
    show({DialogRequest::Kind::ErrorReport, applicationTitle, errorReportText(message), std::move(shown)});
}

void showMessage(const QString& text)
{
    show({DialogRequest::Kind::Message, applicationTitle, text});
}

} // namespace Dialogs

bool runGuarded(const std::function<void()>& handler)
{
    const std::optional<QString> failure = catchFailure(handler);
    // With no handler the report is modal, so this returns only after the user closes it.
    if (failure)
        Dialogs::showErrorReport(*failure);
    return !failure;
}
