#pragma once

#include <QByteArray>
#include <QStringView>
#include <QUtf8StringView>

class Connection;

// Runs a script of SQL statements on a Connection: its lines are split at each ";" outside quotes and comments
// and sent one at a time in order as plain text. The first failure stops the run and throws; the statements
// before it stay applied, since each takes effect on its own (no transaction is opened).
//
// The lines are held as one UTF-8 text, the form in which they are sent, so that a script of thousands of
// lines costs neither a text per line nor a conversion per statement.
class ScriptRunner
{
public:
    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    // Empties the script; its memory is kept for the next one.
    void clear();
    void append(QUtf8StringView line);
    void append(QStringView line);
    // Appends the line that `write` appends, in UTF-8, to the text it is handed: the script's own, so that a line
    // made for the script is made in place.
    template <typename Write> void appendWith(const Write& write)
    {
        write(m_text);
        // Stored through a resize: QByteArray::append(char) costs several times as much, once per line.
        const qsizetype end = m_text.size();
        m_text.resize(end + 1);
        m_text.data()[end] = '\n';
        ++m_lineCount;
    }
    qsizetype lineCount() const { return m_lineCount; }

    // Connects first (a no-op when connected); an empty script sends nothing. Returns how many of the
    // statements changed at least one row.
    int execute();

private:
    Connection& m_connection;
    QByteArray m_text; // each line followed by a line break
    qsizetype m_lineCount = 0;
};
