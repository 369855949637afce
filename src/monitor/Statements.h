#pragma once

#include <QByteArray>
#include <QStringView>

// The SQL the monitor sends, apart from what the connection sends on its own.
namespace Statements {

// The ERP's working date.
extern const char* const workingDateQuery;

// Every table with its status and the counts of its "A" and "X" items on the date bound to :data.
extern const char* const tableListQuery;

// Appends to `text`, in UTF-8, "update mesa set status = 'D' where codigo = N and status <> 'D';": the guard on
// the stored letter makes the statement a no-op when the table already carries the decision. It is written
// straight onto the text it joins, since a tick writes one of these for nearly every table.
void writeBack(QByteArray& text, QStringView decision, qint64 mesa);

} // namespace Statements
