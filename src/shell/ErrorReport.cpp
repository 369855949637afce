/*
 * Appends a full stop to a failure's message unless punctuation ends it.
 */
#include "ErrorReport.h"

QString errorReportText(const QString& message)
{
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}
