#pragma once

#include "TestServer.h"

#include <QList>
#include <QString>
#include <QStringList>

// The restaurant the fault tests run on, with the server's own record of every letter it changed, so a write the
// rule does not decide, or one that went missing, shows.
//
// On the day, table 1 has an "A" item, table 2 an "X" item, table 3 both, table 5 an "A" item; table 4's item is
// from the day before.

inline const QString day = QStringLiteral("2026-03-14");

// Every update that matches a row of mesa leaves a line in letter_changes, even one that stores the letter the
// row already had: the record of what the server actually changed, and who asked for it.
extern const QString changeTrigger;

// The ERP's tables, empty, with letter_changes and its trigger, and the working day.
void createRestaurantSchema();
void seedRestaurant();

// The letters before the first tick, and what the rule makes of them: 'B' stays 'B' whatever the items, 'S'
// without items gets no decision.
extern const QList<QStringList> restaurantBefore;
extern const QList<QStringList> restaurantAfter;

// The statements of every tick on the restaurant, settled or not: table 4 has none.
QStringList restaurantWrites();
// The changes the first tick on the restaurant makes; later ticks change nothing.
QList<QStringList> restaurantChanges();

// codigo, old letter, new letter, user: in the order the server made the changes.
QList<QStringList> letterChanges();

const QString& appUser();
const QString& adminUser();

// The table list as the server receives it for the day.
QString tableList();

// What the program sent, without the trigger's own statement (the server logs it under the connection that
// fired it).
class ProgramSent : public Sent
{
public:
    ProgramSent() : Sent({changeTrigger}) {}
    qsizetype tableReads() const { return count(tableList()); }
};
