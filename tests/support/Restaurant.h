#pragma once

#include "TestHelpers.h"

#include <QList>
#include <QString>
#include <QStringList>

// The restaurant that the window's and the service's tests monitor. On the day, table 1 has an "A" item, table 2
// an "X" item, table 3 both, table 5 an "A" item; table 4's item is from the day before.

inline const QString day = QStringLiteral("2026-03-14");

// Fills mesa and items_atendimento.
inline const QString restaurant =
    QStringLiteral("insert into mesa values (1, 'L'), (2, 'L'), (3, 'B'), (4, 'S'), (5, 'P');"
                   "insert into items_atendimento (mesa, status, data) values"
                   " (1, 'A', '%1'), (2, 'X', '%1'), (3, 'A', '%1'), (3, 'X', '%1'), (5, 'A', '%1'),"
                   " (4, 'A', '2026-03-13')")
        .arg(day);

// The letters before the first tick, and what the rule makes of them: L with "A" items gives C, L with "X" items
// F, B stays B whatever the items, S without items of the day gets no decision, P with "A" items gives C.
inline const QList<QStringList> restaurantBefore{{"1", "L"}, {"2", "L"}, {"3", "B"}, {"4", "S"}, {"5", "P"}};
inline const QList<QStringList> restaurantAfter{{"1", "C"}, {"2", "F"}, {"3", "B"}, {"4", "S"}, {"5", "C"}};

// The statements of every tick on the restaurant, settled or not: table 4 has none.
inline const QStringList restaurantWrites{update(1, u'C'), update(2, u'F'), update(3, u'B'), update(5, u'C')};

// The table list as the server receives it for the day.
inline QString tableList()
{
    return tableListAsSent(day);
}
