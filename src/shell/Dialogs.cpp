#include "Dialogs.h"

#include "ErrorReport.h"
#include "monitor/Failure.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

Dialogs::Handler& handler()
{
    static Dialogs::Handler instance;
    return instance;
}

void showReal(const DialogRequest& request)
{
    QMessageBox box;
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
        box.setEscapeButton(QMessageBox::Ok);
        break;
    case DialogRequest::Kind::StyleNotFound: {
        box.setIcon(QMessageBox::Critical);
        QPushButton* close = box.addButton(QStringLiteral("&Close"), QMessageBox::RejectRole);
        box.setDefaultButton(close);
        box.setEscapeButton(close);
        break;
    }
    }
    box.exec();
}

} // namespace

namespace Dialogs {

void setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}

void show(const DialogRequest& request)
{
    if (handler())
        handler()(request);
    else
        showReal(request);
}

void showErrorReport(const QString& message)
{
    show({DialogRequest::Kind::ErrorReport, applicationTitle, errorReportText(message)});
}

void showMessage(const QString& text)
{
    show({DialogRequest::Kind::Message, applicationTitle, text});
}

} // namespace Dialogs

bool runGuarded(const std::function<void()>& handler)
{
    const std::optional<QString> failure = catchFailure(handler);
    if (failure)
        Dialogs::showErrorReport(*failure);
    return !failure;
}
