#pragma once

#include "Restaurant.h"
#include "TestServer.h"

#include <QList>
#include <QString>
#include <QStringList>

// The restaurant (Restaurant.h) as the fault tests run on it, with the server's own record of every letter it
// changed, so a write the rule does not decide, or one that went missing, shows.

// Every update that matches a row of mesa leaves a line in letter_changes, even one that stores the letter the
// row already had: the record of what the server actually changed, and who asked for it.
extern const QString changeTrigger;

// The ERP's tables, empty, with letter_changes and its trigger, and the working day.
void createRestaurantSchema();
void seedRestaurant();

// The changes the first tick on the restaurant makes; later ticks change nothing.
QList<QStringList> restaurantChanges();

// codigo, old letter, new letter, user: in the order the server made the changes.
QList<QStringList> letterChanges();

const QString& adminUser();
