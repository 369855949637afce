#pragma once

#include <QString>

// The text of the standard error report: the failure's message with a full stop appended, unless it is empty
// or already ends in a character that sorts at or below "." (".", "!", ",", a blank...).
QString errorReportText(const QString& message);
