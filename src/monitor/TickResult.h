#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// One restaurant table as the table list read it.
struct TableRow
{
    std::optional<qint64> mesa; // the table's number; a row without one is shown, and nothing is written for it
    QString status;             // its letter; NULL reads as the empty text
    qint64 countA = 0;          // qtdea: its "A" items on the working date
    qint64 countX = 0;          // qtdex: its "X" items on the working date

    bool operator==(const TableRow&) const = default;
};

// What one tick read and did, for the window's grid and status line and for the service's log.
struct TickResult
{
    enum class Outcome
    {
        Skipped,  // asked for while a tick ran: ticks never nest
        NoTables, // the table list was empty: nothing was decided or sent
        Checked,  // every table was judged and the decisions were sent
    };
    Outcome outcome = Outcome::Skipped;
    QDate workingDate;
    QList<TableRow> rows; // the table list, in the order of the table numbers
    int statements = 0;   // write-back statements sent
    int changed = 0;      // of those, the ones that changed a row

    int tables() const { return int(rows.size()); }
};
