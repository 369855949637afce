#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "monitor/TickView.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <optional>

// The monitoring cycle that the window and the service both run. One tick reads the ERP's working date, then
// every table with its counts of "A" and "X" items on that date (the table list), decides each table's letter by
// the rule (TableStatus.h) and sends the decisions as write-back statements (Statements.h), one per table, in
// the order of the table list, over its own connection.
class MonitorCycle
{
public:
    MonitorCycle();
    MonitorCycle(const MonitorCycle&) = delete;
    MonitorCycle& operator=(const MonitorCycle&) = delete;

    // Applies the settings to the connection and tests them by connecting and disconnecting again; returns the
    // failure's message, or nothing when the test passed. An empty host gives the connection its built-in
    // settings (connectionFields()) and tests nothing.
    std::optional<QString> applyAndTest(const Settings& settings, const TlsKeys& tls = {});

    // The two steps of applyAndTest on their own. apply() closes the link and sets the connection settings; TLS
    // settings that cannot be used make every connect fail with why; testConnection() connects and disconnects
    // again, whatever the host.
    void apply(const Settings& settings, const TlsKeys& tls = {});
    std::optional<QString> testConnection();

    // One tick: re-reads the working date and the table list, decides every table's letter by the rule and sends
    // the decisions, one statement per table, after the walk. A failure throws and ends the tick there; the
    // statements sent before it stay applied. A tick asked for while one runs, from the view's calls included,
    // does nothing (Outcome::Skipped): ticks never nest.
    //
    // A link that died while idle (server restarted, connection killed, idle time-out) shows at the tick's first
    // statement; that statement is then sent once more on a new link instead of failing the tick.
    TickResult tick(TickView& view);
    bool isTicking() const { return m_ticking; }

    // The table list as the last tick read it, for a grid to show; closeTableList() lets its rows go.
    const Query& tableList() const { return m_tableList; }
    void closeTableList() { m_tableList.close(); }

    // "database erp on localhost:3306 as mevo": where the ticks go.
    QString connectionDescription() const;
    // What the link that opened last is: encrypted or not, its TLS version, the server verified or not.
    QString linkSecurityDescription() const { return linkSecurityText(m_connection.security(), m_connection.tls()); }
    // Whether that link fell back to plain text after a failed TLS handshake.
    bool linkFellBack() const { return !m_connection.security().fallbackReason.isEmpty(); }
    void disconnect() { m_connection.disconnect(); }

    // The one seam for tests: the link itself, to read its settings and state or to shorten its time-outs.
    Connection& connection() { return m_connection; }

private:
    void readWorkingDate();
    // Before the table list opens: binds :data to the working date. Throws "Data de atendimento não encontrada
    // na tabela parametros" when there is no row, a NULL or a zero date: a monitor must not decide on a date it
    // does not have.
    void bindWorkingDate();
    QStringList writeBacks() const;

    Connection m_connection;
    Query m_workingDate;
    Query m_tableList;
    bool m_ticking = false;
};
