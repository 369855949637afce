#pragma once

#include "db/Connection.h"
#include "monitor/MonitorCycle.h"
#include "monitor/TickView.h"
#include "shell/TableListModel.h"

#include "TestServer.h"

#include <QSignalSpy>
#include <QStringList>

// What the tests of the monitoring tick share: the cycle on the test server, shown in the grid's model as the main
// window shows it, and tables to tick over.
namespace MonitorFixture {

// The monitoring cycle connected to the test server, showing its table list in the grid's model as the main
// window does.
struct Monitor : TickView
{
    MonitorCycle cycle;
    Connection& connection = cycle.connection();
    TableListModel grid{cycle.tableList()};
    QSignalSpy resets{&grid, &QAbstractItemModel::modelReset};
    int suspended = 0; // the view's refresh, as the tick holds it

    Monitor() { TestServer::configure(connection); }

    void suspendRefresh() override
    {
        ++suspended;
        grid.suspendRefresh();
    }
    void resumeRefresh() override
    {
        --suspended;
        grid.resumeRefresh();
    }

    // Whether the tick found tables (and so sent its decisions).
    bool tick() { return cycle.tick(*this).outcome == TickResult::Outcome::Checked; }

    // The grid's rows as shown: mesa, status, qtdea, qtdex.
    QList<QStringList> shown() const
    {
        QList<QStringList> rows;
        for (int row = 0; row < grid.rowCount(); ++row) {
            QStringList values;
            for (int column = 0; column < grid.columnCount(); ++column)
                values.append(grid.data(grid.index(row, column)).toString());
            rows.append(values);
        }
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
