#pragma once

#include <QStringList>

class Connection;

// Runs a script of SQL statements on a Connection: split at each ";" outside quotes and comments, sent one at
// a time in order as plain text. The first failure stops the run and throws; the statements before it stay
// applied, since each takes effect on its own (no transaction is opened).
class ScriptRunner
{
public:
    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    QStringList& script() { return m_script; }
    const QStringList& script() const { return m_script; }

    // Connects first (a no-op when connected); an empty script sends nothing. Returns how many of the
    // statements changed at least one row.
    int execute();

private:
    Connection& m_connection;
    QStringList m_script;
};
