#pragma once

#include <QChar>
#include <QDate>
#include <QString>

// The SQL the monitor sends, apart from what the connection sends on its own.
namespace Statements {

// The ERP's working date.
extern const char* const workingDateQuery;

// Every table with its status and the counts of its "A" and "X" items on the date bound to :data.
extern const char* const tableListQuery;

// The date as the table list's :data: midnight of that day, "'2018-06-20 00:00:00'".
QString dateTimeLiteral(const QDate& date);

// "update mesa set status = 'D' where codigo = N and status <> 'D'": the guard on the stored letter makes the
// statement a no-op when the table already carries the decision.
QString writeBack(QChar decision, qint64 mesa);

} // namespace Statements
