#pragma once

#include <QChar>
#include <QStringView>

#include <optional>

// The letter a restaurant table must carry, from the letter it has and the counts of its "A" and "X" items on
// the working date; nothing when there is no decision, and nothing is written for that table.
// Only the eight upper-case letters L C F P O B R S are known; counts of 0 or below count as none.
std::optional<QChar> decideTableStatus(QStringView status, qint64 countA, qint64 countX);
