#pragma once

#include "TestHelpers.h"
#include "TestServer.h"

#include <QString>
#include <QStringList>

#include <algorithm>

// The restaurant that the service's tests monitor, and the general log's record of what the service sent.
namespace ServiceFixture {

inline const QString day = QStringLiteral("2026-03-14");
inline const QString& appUser()
{
    return TestServer::info().user;
}

inline QString tableList()
{
    return tableListAsSent(day);
}

// Fresh, empty tables with the working date set.
inline void createTables()
{
    createErpTables(day);
}

// On the day, table 1 has an "A" item, table 2 an "X" item, table 3 both, table 5 an "A" item; table 4's item
// is from the day before.
inline const QString restaurant =
    QStringLiteral("insert into mesa values (1, 'L'), (2, 'L'), (3, 'B'), (4, 'S'), (5, 'P');"
                   "insert into items_atendimento (mesa, status, data) values"
                   " (1, 'A', '%1'), (2, 'X', '%1'), (3, 'A', '%1'), (3, 'X', '%1'), (5, 'A', '%1'),"
                   " (4, 'A', '2026-03-13')")
        .arg(day);
inline const QList<QStringList> restaurantBefore{{"1", "L"}, {"2", "L"}, {"3", "B"}, {"4", "S"}, {"5", "P"}};
// By the rule: L with "A" items gives C, L with "X" items F, B stays B whatever the items, S without items of
// the day gets no decision, P with "A" items gives C.
inline const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}};
inline const QStringList restaurantWrites{update(1, 'C'), update(2, 'F'), update(3, 'B'), update(5, 'C')};

// A trigger statement that refuses every update. The server logs it under the connection that fired it.
inline const QString refusal =
    QStringLiteral("signal sqlstate '45000' set message_text = 'mesa is closed for the day'");

// What the service's user sent, from the general log since the object was made, without the refusing trigger's
// own statement.
class ServiceSent : public Sent
{
public:
    ServiceSent() : Sent({refusal}) {}
    qsizetype tableReads() const { return count(tableList()); }
};

} // namespace ServiceFixture
