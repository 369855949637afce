#pragma once

#include "TableListPlan.h"
#include "TickResult.h"
#include "settings/LinkSettings.h"

#include <QList>
#include <QString>

#include <memory>

class Connection;

// What shows the tables while a tick runs: the window's grid. A service shows nothing.
class TickView
{
public:
    // The tables to show, once a tick has read and judged them and before it sends its statements; or none, when
    // the tick could not read them or the link they came on was lost, since what was shown is then no longer
    // known to be the server's.
    virtual void showTables(const QList<TableRow>& rows) = 0;

protected:
    ~TickView() = default;
};

// Where the ticks go and what the link turned out to be, for the service's log.
struct LinkDescription
{
    QString where;         // "database erp on localhost:3306 as mevo"
    QString security;      // "encrypted with TLSv1.3 (...), server not verified", or why it is not encrypted
    bool fellBack = false; // the TLS handshake failed and the link went on in plain text
};

// The monitoring cycle that the window and the service both run, on a link of its own to the ERP's server. One
// tick reads the ERP's working date, then every table with its counts of "A" and "X" items on that date (the table
// list), decides each table's letter by the rule (TableStatus.h), shows the tables as read, and sends the decisions
// as write-back statements (Statements.h), one per table in the order of the table list.
//
// Failures throw, with the text a user reads (failureText()); the window and the service report them.
class MonitorCycle
{
public:
    MonitorCycle();
    ~MonitorCycle();
    MonitorCycle(const MonitorCycle&) = delete;
    MonitorCycle& operator=(const MonitorCycle&) = delete;

    // Closes the link and takes these settings for the next connect.
    void apply(const LinkSettings& settings);

    // Connects and disconnects again: throws why it could not connect. The first tick connects anew.
    void test();

    // One tick: reads the working date and the table list, decides every table's letter by the rule, shows the
    // tables as read and then sends the decisions. A failure throws and ends the tick there; the statements sent
    // before it stay applied. A tick asked for from the view while one runs does nothing (Outcome::Skipped).
    //
    // A link that died while idle (server restarted, connection killed, idle time-out) shows at the tick's first
    // statement; that statement is then sent once more on a new link instead of failing the tick.
    TickResult tick(TickView& view);

    // How the server would run the table list, which a tick sends as it is: its EXPLAIN for the working date, and
    // the indexes of items_atendimento; throws why it could not ask. The link stays for the first tick. The service
    // asks once, to tell the administrator what a check costs the server; the window never does.
    TableListPlan explainTableList();

    // Where the ticks go, and what the link that opened last is.
    LinkDescription describe() const;

    // Closes the link; the next tick connects anew.
    void disconnect();

private:
    QDate readWorkingDate();
    // The table list as a tick sends it for the date.
    static QString tableListFor(const QDate& workingDate);

    std::unique_ptr<Connection> m_connection;
    bool m_ticking = false;
};
