/*
 * Checks that the kinds agree and keeps each outcome as a report line, counting the failures.
 * checkEndStates compares the tables left by the service and by the set-based statement with those
 * the window leaves, from the seeded letters and from churned ones. checkTexts compares what the
 * server logged during one window or service tick with the floor's statements for the same
 * letters. loggedTick turns the general log on only around one tick and passes the byte range the
 * log grew by to loggedQueries, which parses it.
 */
#include "Bench.h"

#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

// Every line is kept whether it passed or not. Only failures raise the count that failures() and
// the report's summary use.
void Bench::record(bool ok, const std::string& line)
{
    if (!ok)
        ++m_failures;
    m_checks.push_back(line);
}

void Bench::checkEndStates(int tables)
{
    // The window's end state from the seeded letters was kept when it first ticked; from churned ones it is
    // made here.
    startFrom(tables, true, 1000);
    // The churned start and the window's end from it are snapshotted so the other kinds can be
    // compared against the same pair.
    Workload::snapshot(m_admin, "bench_churned");
    vortanTick();
    Workload::snapshot(m_admin, "bench_vortan_from_churned");

    // Restores the start snapshot, runs one tick of the kind with its timing discarded, and counts
    // the tables that differ from the window's end from that start.
    const auto differing = [this](Kind kind, const std::string& start, const std::string& windowsEnd) {
        Workload::restore(m_admin, start);
        tick(kind);
        return Workload::differences(m_admin, "mesa", windowsEnd);
    };
    for (const Kind kind : {Kind::Service, Kind::SetBased}) {
        const long long fromSeeded = differing(kind, "bench_seeded", "bench_vortan_from_seeded");
        const long long fromChurned = differing(kind, "bench_churned", "bench_vortan_from_churned");
        const bool ok = fromSeeded == 0 && fromChurned == 0;
        record(ok, std::to_string(tables) + " tables, " + kindNames[static_cast<std::size_t>(kind)] +
                       " end state vs the window's: " + (ok ? "OK" : "MISMATCH") + " (" + std::to_string(fromSeeded) +
                       " tables differ from the seeded letters, " + std::to_string(fromChurned) +
                       " from churned ones)");
    }
}

void Bench::checkTexts(int tables)
{
    for (const Kind kind : {Kind::Vortan, Kind::Service}) {
        std::vector<std::string> outcomes;
        bool ok = true;
        for (const bool churn : {false, true}) {
            startFrom(tables, churn, 2000);
            // The expected list is the working-date query, the table list and then the floor's
            // write-backs for these letters, in that order. The log must match it exactly, order
            // included. The floor's select here runs before the log is switched on, so it is not
            // among the logged statements.
            std::vector<std::string> expected{m_workingDateSql, m_tableListSql};
            for (std::string& text : writeBacks(m_floor.select(m_tableListSql)))
                expected.push_back(std::move(text));

            const std::vector<std::string> sent = loggedTick(kind);
            const bool same = sent == expected;
            ok = ok && same;
            outcomes.push_back(std::string(churn ? "churn " : "steady ") + (same ? "OK" : "MISMATCH") + " (" +
                               std::to_string(sent.size()) + " statements logged, " + std::to_string(expected.size()) +
                               " expected)");
        }
        record(ok, std::to_string(tables) + " tables, statements the " + (kind == Kind::Vortan ? "window" : "service") +
                       " sent (general log) vs the floor's: " + outcomes[0] + ", " + outcomes[1]);
    }
}

std::vector<std::string> Bench::loggedTick(Kind kind)
{
    m_admin.execute("SET GLOBAL general_log = ON");
    // The log file's size before and after the tick bounds what this tick appended. Switching the
    // log off right after keeps later ticks out of it.
    const qint64 begin = QFile(QString::fromStdString(m_server.generalLog)).size();
    tick(kind);
    const qint64 end = QFile(QString::fromStdString(m_server.generalLog)).size();
    m_admin.execute("SET GLOBAL general_log = OFF");
    return loggedQueries(begin, end);
}

std::vector<std::string> Bench::loggedQueries(qint64 begin, qint64 end) const
{
    QFile file(QString::fromStdString(m_server.generalLog));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
        throw std::runtime_error("cannot read the general log " + m_server.generalLog);
    const QString text = QString::fromUtf8(file.read(end - begin));
    // An entry line has an optional date and time, the connection id, the command and a tab before
    // its argument. Any line that does not match continues the previous entry.
    static const QRegularExpression entry(
        QStringLiteral(R"(^(?:\d{6}\s+\d{1,2}:\d{2}:\d{2})?\s+(\d+) ([A-Za-z ]+)\t(.*)$)"));
    std::vector<std::string> queries;
    QString connection;
    // A batch is one entry whose statements follow one per line, each ended by ";".
    bool inQuery = false;
    // A trailing ";" is dropped and empty lines are skipped, so a batch's statements come out one
    // per element, like single statements.
    const auto add = [&queries](QString statement) {
        if (statement.endsWith(u';'))
            statement.chop(1);
        if (!statement.isEmpty())
            queries.push_back(statement.toStdString());
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = entry.match(line);
        if (!match.hasMatch()) {
            if (inQuery)
                add(line);
            continue;
        }
        // The connection of the first Query entry is the one followed. An entry from another
        // connection, or any non-Query entry, ends the current statement run.
        if (connection.isEmpty() && match.captured(2) == QLatin1String("Query"))
            connection = match.captured(1);
        inQuery = match.captured(2) == QLatin1String("Query") && match.captured(1) == connection;
        if (inQuery)
            add(match.captured(3));
    }
    return queries;
}
