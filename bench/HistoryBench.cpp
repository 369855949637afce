#include "HistoryBench.h"

#include "Measure.h"

#include "db/NamedParameters.h"
#include "monitor/Statements.h"

#include <QDate>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// The ERP's check interval when TIMER is not set: what a check's cost is read against.
constexpr double intervalSeconds = 10;

// Each variant's checks stop after this long or this many, with one check at least.
constexpr auto budget = std::chrono::seconds(20);
constexpr int mostChecks = 5;

// A check whose plan reads more items than this runs on a sample of mesa's tables instead: without an index a
// check of 1,000 tables scans the three years of items twice per table, some twenty minutes of the server's time.
constexpr double mostRowsMeasured = 100e6;

constexpr int itemsPerTablePerDay = 4;
constexpr int daysPerYear = 365;
constexpr int years = 3;

ServerAnswer answerOf(const FloorClient::Rows& rows)
{
    ServerAnswer answer;
    for (unsigned int column = 0; column < rows.columnCount(); ++column)
        answer.columns.append(QString::fromUtf8(rows.columnName(column)));
    for (std::size_t row = 0; row < rows.size(); ++row) {
        QStringList values;
        for (unsigned int column = 0; column < rows.columnCount(); ++column) {
            const char* value = rows.value(row, column);
            values.append(value == nullptr ? QString() : QString::fromUtf8(value));
        }
        answer.rows.append(values);
    }
    return answer;
}

// 12345678 as "12,345,678".
std::string grouped(double value)
{
    const std::string digits = std::to_string(static_cast<long long>(value + 0.5));
    std::string text;
    for (std::size_t place = 0; place < digits.size(); ++place) {
        if (place > 0 && (digits.size() - place) % 3 == 0)
            text += ',';
        text += digits[place];
    }
    return text;
}

std::string duration(double seconds)
{
    char text[32];
    if (seconds < 1)
        std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
    else
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

HistoryBench::HistoryBench(const Server& server, FloorClient& admin) : m_admin(admin), m_user(server.user)
{
    // An ERP's server does not log every statement, as the throwaway server does for the tests.
    m_admin.execute("SET GLOBAL general_log = OFF");
    // The per-user counters: time the user's connections kept the server busy, their CPU time, the rows they read.
    m_admin.execute("SET GLOBAL userstat = 1");
    // Three years of items for 1,000 tables outgrow the throwaway server's buffer pool of 64 MB, so every check
    // would read them from the data file again; an ERP's server keeps its working tables in memory.
    m_admin.execute("SET GLOBAL innodb_buffer_pool_size = 1073741824");
    const QDate date = QDate::fromString(QString::fromLatin1(Workload::workingDate), Qt::ISODate);
    m_tableListSql = bindParameters(QString::fromUtf8(Statements::tableListQuery).simplified(),
                                    {{QStringLiteral("data"), Statements::dateTimeLiteral(date)}})
                         .toStdString();
    if (!m_settingsDir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    writeSettings(m_settingsDir.path(), server, server.port);
    startAsService(m_service, m_settingsDir.path());
}

void HistoryBench::measureOneDay(int tables)
{
    progress("history: one day of orders, " + std::to_string(tables) + " tables");
    Workload::seed(m_admin, tables);
    check(); // the letters converge, so every timed check's write-backs are guarded no-ops
    Result result;
    result.tables = tables;
    result.items = std::atoll(m_admin.select("SELECT COUNT(*) FROM items_atendimento").value(0, 0));
    result.orders = "one day";
    result.index = "(mesa, data, status)";
    measure(result);
}

void HistoryBench::measureHistory(int tables)
{
    const std::string n = std::to_string(tables);
    progress("history: seeding three years of items for " + n + " tables");
    m_admin.execute("DROP TABLE IF EXISTS items_atendimento, mesa, parametros, history_mesa_all");
    m_admin.execute("CREATE TABLE parametros (databaseatendimento date)");
    m_admin.execute(std::string("INSERT INTO parametros VALUES ('") + Workload::workingDate + "')");
    m_admin.execute("CREATE TABLE mesa (codigo int primary key, status char(1))");
    m_admin.execute("INSERT INTO mesa SELECT seq, ELT(1 + seq % 4, 'L', 'C', 'F', 'P') FROM seq_1_to_" + n);
    // The primary key alone: the other indexes are added in turn.
    m_admin.execute("CREATE TABLE items_atendimento (codigo int auto_increment primary key, mesa int, status char(1),"
                    " data date)");
    // A year a statement, oldest first, and within it day after day, so that the codes grow with the dates as the
    // ERP writes them: STRAIGHT_JOIN keeps the day's items in the join buffer and pairs them with each day in
    // turn, with no sort to spill to disk. d.seq counts the days from the oldest; the last is the working date.
    // Every table has 4 items a day (37 and the table count share no factor, so each day's items go round all the
    // tables alike); the items of past days are closed (C, E, F), those of the working date partly open (A) or
    // cancelled (X).
    const std::string perDay = std::to_string(tables * itemsPerTablePerDay);
    const std::string lastDay = std::to_string(years * daysPerYear - 1);
    for (int year = 0; year < years; ++year) {
        const std::string first = std::to_string(year * daysPerYear);
        const std::string last = std::to_string((year + 1) * daysPerYear - 1);
        m_admin.execute("INSERT INTO items_atendimento (mesa, status, data) SELECT STRAIGHT_JOIN 1 + (j.seq * 37 + "
                        "d.seq) % " +
                        n + ", IF(d.seq = " + lastDay +
                        ", ELT(1 + j.seq % 8, 'A', 'A', 'X', 'F', 'F', 'C', 'F', 'A'),"
                        " ELT(1 + (j.seq + d.seq) % 10, 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'C', 'E', 'E')), DATE '" +
                        Workload::workingDate + "' - INTERVAL (" + lastDay + " - d.seq) DAY FROM seq_1_to_" + perDay +
                        " j JOIN seq_" + first + "_to_" + last + " d");
    }
    const long long items = std::atoll(m_admin.select("SELECT COUNT(*) FROM items_atendimento").value(0, 0));

    // The recommended index first, whose cheap checks let the letters converge; then what an administrator may
    // find instead, down to the primary key alone.
    struct Index
    {
        const char* name;
        const char* columns;
    };
    const Index indexes[] = {{"items_atendimento_mesa_data_status", "(mesa, data, status)"},
                             {"items_atendimento_data", "(data)"},
                             {"items_atendimento_mesa", "(mesa)"},
                             {nullptr, nullptr}};
    bool converged = false;
    const char* previous = nullptr;
    for (const Index& index : indexes) {
        if (previous != nullptr)
            m_admin.execute(std::string("DROP INDEX ") + previous + " ON items_atendimento");
        previous = index.name;
        if (index.name != nullptr) {
            progress("history: " + n + " tables, adding the index " + index.columns);
            m_admin.execute(std::string("CREATE INDEX ") + index.name + " ON items_atendimento " + index.columns);
        }
        FloorClient::Rows analyzed = m_admin.select("ANALYZE TABLE items_atendimento");
        if (!converged) {
            check();
            converged = true;
        }
        Result result;
        result.tables = tables;
        result.items = items;
        result.orders = "three years";
        result.index = index.name == nullptr ? "primary key only" : index.columns;
        measure(result);
    }
}

HistoryBench::Counters HistoryBench::counters()
{
    const FloorClient::Rows rows = m_admin.select("SELECT BUSY_TIME, CPU_TIME, ROWS_READ FROM "
                                                  "information_schema.USER_STATISTICS WHERE USER = '" +
                                                  m_user + "'");
    if (rows.size() == 0)
        return {};
    return {std::atof(rows.value(0, 0)), std::atof(rows.value(0, 1)), std::atof(rows.value(0, 2))};
}

TableListPlan HistoryBench::explainTableList()
{
    const ServerAnswer explain = answerOf(m_admin.select("EXPLAIN " + m_tableListSql));
    const ServerAnswer indexes = answerOf(m_admin.select("SHOW INDEX FROM items_atendimento"));
    return readTableListPlan(explain, indexes);
}

void HistoryBench::check()
{
    NothingShown view;
    if (m_service.tick(view).outcome != TickResult::Outcome::Checked)
        throw std::runtime_error("the service's check did not check the tables");
}

void HistoryBench::measure(Result result)
{
    result.plan = explainTableList();
    if (result.plan.verdict == TableListPlan::Verdict::Unreadable)
        throw std::runtime_error("the plan reader could not read the server's plan for " + result.index);
    const double rowsPerTable = static_cast<double>(result.plan.rowsPerTable);
    result.checkedTables = rowsPerTable * result.tables > mostRowsMeasured
                               ? std::clamp(static_cast<int>(mostRowsMeasured / rowsPerTable), 1, result.tables)
                               : result.tables;
    const bool sampled = result.checkedTables < result.tables;
    if (sampled) {
        m_admin.execute("RENAME TABLE mesa TO history_mesa_all");
        m_admin.execute("CREATE TABLE mesa LIKE history_mesa_all");
        m_admin.execute("INSERT INTO mesa SELECT * FROM history_mesa_all ORDER BY codigo LIMIT " +
                        std::to_string(result.checkedTables));
    }
    progress("history: " + std::to_string(result.tables) + " tables, " + result.orders + ", " + result.index +
             ": checking " + std::to_string(result.checkedTables) + " tables");

    const Counters before = counters();
    double wallMs = 0;
    const Clock::time_point start = Clock::now();
    do {
        Stopwatch stopwatch;
        check();
        wallMs += stopwatch.stop().wall;
        ++result.checks;
    } while (result.checks < mostChecks && Clock::now() - start < budget);
    // The server may add a statement's figures to the user's only after it has answered: a moment's wait lets the
    // last check's in.
    QThread::msleep(200);
    const Counters after = counters();

    if (sampled) {
        m_admin.execute("DROP TABLE mesa");
        m_admin.execute("RENAME TABLE history_mesa_all TO mesa");
    }
    const double scale = static_cast<double>(result.tables) / result.checkedTables / result.checks;
    result.perCheck = {(after.busySeconds - before.busySeconds) * scale, (after.cpuSeconds - before.cpuSeconds) * scale,
                       (after.rowsRead - before.rowsRead) * scale};
    result.wallMsPerCheck = wallMs * scale;
    m_results.push_back(result);
}

void HistoryBench::print(double elapsedSeconds) const
{
    std::printf("Each row: the service's own check (`MonitorCycle::tick`) on steady letters, as many times as fit in "
                "%lld s (at most %d, at least one). The server's figures are its counters for the program's user in "
                "`information_schema.USER_STATISTICS` (`BUSY_TIME`, `CPU_TIME`, `ROWS_READ`, with `userstat = 1`), "
                "read on the benchmark's administrator link before and after; EXPLAIN's estimate is the plan "
                "reader's (`readTableListPlan`) from `EXPLAIN` of the table list and `SHOW INDEX`. The share of a "
                "core is the server's CPU time per check over the %.0f s interval, or, for a check that outlasts it, "
                "over the check and the interval's pause after it.\n\n",
                static_cast<long long>(budget.count()), mostChecks, intervalSeconds);
    std::printf("| tables | orders | items | index besides the primary key | checks | server busy per check | server "
                "CPU per check | rows read per check | EXPLAIN's estimate | share of a server core | counts "
                "through an index on (mesa, data) |\n");
    std::printf("|---:|---|---:|---|---:|---:|---:|---:|---:|---:|---|\n");
    for (const Result& r : m_results) {
        // vortand starts the next check a full interval after one that outlasted the interval ended, so such checks
        // come one every check plus interval, the others one every interval.
        const bool outlasts = r.perCheck.busySeconds >= intervalSeconds;
        const double period = outlasts ? r.perCheck.busySeconds + intervalSeconds : intervalSeconds;
        char share[96];
        std::snprintf(share, sizeof share,
                      outlasts ? "%.2g%% (a check outlasts the interval; a pause follows it)" : "%.2g%%",
                      100 * r.perCheck.cpuSeconds / period);
        const std::string checks = r.checkedTables < r.tables ? std::to_string(r.checks) + " of " +
                                                                    std::to_string(r.checkedTables) + " tables *"
                                                              : std::to_string(r.checks);
        std::printf("| %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", r.tables, r.orders.c_str(),
                    grouped(static_cast<double>(r.items)).c_str(), r.index.c_str(), checks.c_str(),
                    duration(r.perCheck.busySeconds).c_str(), duration(r.perCheck.cpuSeconds).c_str(),
                    grouped(r.perCheck.rowsRead).c_str(), grouped(static_cast<double>(r.plan.rowsPerCheck)).c_str(),
                    share, r.plan.verdict == TableListPlan::Verdict::Indexed ? "yes" : "no");
    }
    std::printf("\n");
    for (const Result& r : m_results) {
        if (r.checkedTables < r.tables)
            std::printf("- \\* %d tables, %s: the plan reads about %s items a table, so the checks ran on the "
                        "first %d of mesa's tables and their figures are multiplied by %d/%d; every table's counts "
                        "read the same items. The service's wall-clock time per check, scaled alike: %s.\n",
                        r.tables, r.index.c_str(), grouped(static_cast<double>(r.plan.rowsPerTable)).c_str(),
                        r.checkedTables, r.tables, r.checkedTables, duration(r.wallMsPerCheck / 1000).c_str());
    }
    for (const Result& r : m_results) {
        if (r.tables == 1000 && r.index == "(mesa)")
            std::printf("- What the plan reader tells the administrator at 1000 tables with an index on mesa alone: "
                        "\"%s\"\n",
                        r.plan.advice.toStdString().c_str());
    }
    std::printf("- The history case took %.0f s, seeding included.\n", elapsedSeconds);
}
