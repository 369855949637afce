#pragma once

#include "monitor/MonitorCycle.h"

#include "TestHelpers.h"
#include "TestServer.h"

#include <QStringList>

// What the tests of the monitoring tick share: the cycle on the test server, with a view that keeps what it is
// given to show as the window's grid does, and tables to tick over.
namespace MonitorFixture {

// The monitoring cycle on the test server, as the settings file names it, with a view that records the tables it
// shows.
struct Monitor : TickView
{
    MonitorCycle cycle;
    // Every list of tables the view was given to show, in order; as in the grid, an empty list where nothing is
    // shown changes nothing and is not kept.
    QList<QList<TableRow>> shows;

    explicit Monitor(const SettingsValues& values = TestServer::fields(), const LinkTimeouts& timeouts = {})
    {
        cycle.apply(linkSettingsOf(values, QStringLiteral("ERP.INI"), timeouts));
    }

    void showTables(const QList<TableRow>& rows) override
    {
        if (rows.isEmpty() && shownRows().isEmpty())
            return;
        shows.append(rows);
    }

    // Whether the tick found tables (and so sent its decisions).
    bool tick() { return cycle.tick(*this).outcome == TickResult::Outcome::Checked; }

    QList<TableRow> shownRows() const { return shows.isEmpty() ? QList<TableRow>() : shows.last(); }

    // The rows as shown: mesa, status, qtdea, qtdex; a NULL as the empty text.
    QList<QStringList> shown() const
    {
        QList<QStringList> rows;
        for (const TableRow& row : shownRows())
            rows.append({row.mesa ? QString::number(*row.mesa) : QString(), row.status, QString::number(row.countA),
                         QString::number(row.countX)});
        return rows;
    }
};

// Tables 1 to count with the letter 'L', each with one "A" item on 2018-06-20: every tick decides 'C' for them.
inline void addTablesWithAItems(int count)
{
    QStringList mesas;
    QStringList items;
    for (int mesa = 1; mesa <= count; ++mesa) {
        mesas.append(QStringLiteral("(%1, 'L')").arg(mesa));
        items.append(QStringLiteral("(%1, 'A', '2018-06-20')").arg(mesa));
    }
    TestServer::exec(QStringLiteral("insert into mesa values ") + mesas.join(u',') +
                     QStringLiteral("; insert into items_atendimento (mesa, status, data) values ") + items.join(u','));
}

} // namespace MonitorFixture
