#pragma once

#include <QString>

#include <functional>
#include <optional>

// The text of the standard error report: the failure's message with a full stop appended, unless it is empty
// or already ends in a character that sorts at or below "." (".", "!", ",", a blank...).
QString errorReportText(const QString& message);

// Runs one event handler and returns the message of any exception that escaped it, so that no exception
// ever crosses Qt's event or signal machinery.
std::optional<QString> catchFailure(const std::function<void()>& handler);
