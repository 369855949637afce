#pragma once

#include <QHash>
#include <QString>

// Replaces each ":name" that stands outside quotes ('', "", ``) and comments (-- , #, /* */) by values[name],
// which must already be an SQL literal; names match without regard to case. A parameter with no value in the map
// throws std::invalid_argument naming it. "::" and a colon before anything but a letter or "_" stay as they are.
QString bindParameters(const QString& sql, const QHash<QString, QString>& values);
