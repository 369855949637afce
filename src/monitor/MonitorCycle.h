#pragma once

#include "db/Connection.h"
#include "db/Query.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>

#include <optional>

class TickView;

// What one tick did, for the window's status line and the service's log.
struct TickResult
{
    enum class Outcome
    {
        Skipped,  // another tick was still running
        NoTables, // the table list was empty: nothing was decided or sent
        Checked,  // every table was judged and the decisions were sent
    };
    Outcome outcome = Outcome::Skipped;
    int tables = 0;     // rows of the table list
    int statements = 0; // write-back statements sent
    int changed = 0;    // of those, the ones that changed a row
};

// The monitoring cycle that the window and the service both run: the connection erp and the queries qparametro
// (the working date) and qaux1 (every table with its counts on that date).
class MonitorCycle
{
public:
    MonitorCycle();
    MonitorCycle(const MonitorCycle&) = delete;
    MonitorCycle& operator=(const MonitorCycle&) = delete;

    // Applies the settings to the connection and tests them by connecting and disconnecting again; returns the
    // failure's message, or nothing when the test passed. An empty host leaves the connection with its
    // built-in settings and tests nothing.
    std::optional<QString> applyAndTest(const Settings& settings, const TlsKeys& tls = {});

    // The two steps of applyAndTest on their own. apply() closes the link and sets the connection settings (an
    // empty host leaves them as they are); TLS settings that cannot be used make every connect fail with why;
    // testConnection() connects and disconnects again, whatever the host.
    void apply(const Settings& settings, const TlsKeys& tls = {});
    std::optional<QString> testConnection();

    // One tick: re-reads the working date and the table list, decides every table's letter by the rule and sends
    // the decisions, one statement per table, after the walk. A failure throws and ends the tick there; the statements
    // sent before it stay applied. A tick asked for while one runs does nothing (Outcome::Skipped): ticks never nest.
    //
    // A link that died while idle (server restarted, connection killed, idle time-out) shows at the tick's first
    // statement; that statement is then sent once more on a new link instead of failing the tick.
    TickResult tick(TickView& view);
    bool isTicking() const { return m_ticking; }

    // Before the table list opens: binds :data to the working date in qparametro's first row. Throws
    // "Data de atendimento não encontrada na tabela parametros" when there is no row, a NULL or a zero date: a
    // monitor must not decide on a date it does not have.
    void qaux1BeforeOpen();

    Connection erp;
    Query qparametro;
    Query qaux1;

private:
    void readWorkingDate();
    QStringList writeBacks() const;

    bool m_ticking = false;
};
