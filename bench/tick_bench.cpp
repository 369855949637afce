// tick_bench: how long the program's monitoring tick takes against a live server, next to the least any client
// must spend on the same statements (the floor) and to one set-based statement that reaches the same end state.
// It also reports the program's peak memory, the grid's share of a tick and the time to the first shown window.
//
//   tick_bench SERVER_DIR [--profile TABLES TICKS]
//
// SERVER_DIR holds the server.env that scripts/mariadb-server writes.
//
// The results go to standard output as Markdown; progress goes to standard error.

#include "FloorClient.h"

#include "db/SqlText.h"
#include "monitor/Settings.h"
#include "monitor/Statements.h"
#include "monitor/TableStatus.h"
#include "shell/Dialogs.h"
#include "shell/Startup.h"
#include "shell/TableListModel.h"
#include "shell/Telavortan.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point begin, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void progress(const std::string& text)
{
    std::fprintf(stderr, "tick_bench: %s\n", text.c_str());
}

// /proc/self/stat counts the process's start in clock ticks since boot, suspend included.
double millisecondsSinceProcessStart()
{
    std::ifstream file("/proc/self/stat");
    std::string text;
    std::getline(file, text);
    // The command name in parentheses may hold blanks; the fields after it start with the state (field 3).
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number)
        fields >> field;
    const double startSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - startSeconds) * 1000;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

struct Server
{
    std::string host;
    unsigned int port = 0;
    std::string database;
    std::string user;
    std::string password;
    std::string adminUser;
    std::string adminPassword;
    std::string generalLog;
};

Server readServer(const std::string& dir)
{
    std::ifstream file(dir + "/server.env");
    if (!file)
        throw std::runtime_error("no " + dir + "/server.env: start the server with scripts/mariadb-server first");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(file, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    Server server;
    server.host = values["VORTAN_DB_HOST"];
    server.port = static_cast<unsigned int>(std::stoul(values["VORTAN_DB_PORT"]));
    server.database = values["VORTAN_DB_NAME"];
    server.user = values["VORTAN_DB_USER"];
    server.password = values["VORTAN_DB_PASSWORD"];
    server.adminUser = values["VORTAN_DB_ADMIN_USER"];
    server.adminPassword = values["VORTAN_DB_ADMIN_PASSWORD"];
    server.generalLog = values["VORTAN_DB_GENERAL_LOG"];
    return server;
}

// The restaurant the benchmark monitors, written by the administrator.
namespace Workload {

const char* const workingDate = "2026-03-14";

void seed(FloorClient& admin, int tables)
{
    const std::string n = std::to_string(tables);
    const std::string sequence = "seq_1_to_" + n;
    // A run on the same server before this one may have left the size's tables in place or parked.
    admin.execute("DROP TABLE IF EXISTS items_atendimento, mesa, parametros, bench_mesa_" + n + ", bench_items_" + n +
                  ", bench_parametros_" + n);
    admin.execute("CREATE TABLE parametros (databaseatendimento date)");
    admin.execute("CREATE TABLE mesa (codigo int primary key, status char(1))");
    admin.execute("CREATE TABLE items_atendimento (codigo int auto_increment primary key, mesa int, status char(1),"
                  " data date, key (mesa, data, status))");
    admin.execute(std::string("INSERT INTO parametros VALUES ('") + workingDate + "')");
    // Every letter the rule knows, mostly the everyday ones, and letters it leaves alone: unknown, lower case, NULL.
    admin.execute("INSERT INTO mesa SELECT seq, ELT(1 + (seq DIV 4) % 16, 'L', 'C', 'F', 'P', 'L', 'C', 'F', 'P', "
                  "'L', 'O', 'B', 'R', 'S', 'Z', 'l', NULL) FROM " +
                  sequence);
    // 20 items per table on the working date. seq % 4 picks what they hold: A and X, A only, X only or neither,
    // the four columns of the rule; the other letters stand for items in other states.
    admin.execute("INSERT INTO items_atendimento (mesa, status, data) SELECT t.seq, CASE t.seq % 4"
                  " WHEN 0 THEN ELT(1 + j.seq % 5, 'A', 'X', 'C', 'E', 'A')"
                  " WHEN 1 THEN ELT(1 + j.seq % 4, 'A', 'C', 'E', 'A')"
                  " WHEN 2 THEN ELT(1 + j.seq % 4, 'X', 'C', 'E', 'X')"
                  " ELSE ELT(1 + j.seq % 3, 'C', 'E', 'F') END, DATE '" +
                  std::string(workingDate) + "' FROM seq_1_to_20 j JOIN " + sequence + " t ORDER BY j.seq, t.seq");
    // As many on the days before, A and X included: they must not count.
    admin.execute("INSERT INTO items_atendimento (mesa, status, data) SELECT t.seq, ELT(1 + j.seq % 4, 'A', 'X', "
                  "'C', 'F'), DATE '" +
                  std::string(workingDate) + "' - INTERVAL (1 + j.seq % 30) DAY FROM seq_1_to_20 j JOIN " + sequence +
                  " t ORDER BY j.seq, t.seq");
    FloorClient::Rows analyzed = admin.select("ANALYZE TABLE mesa, items_atendimento");
}

// Gives a tenth of the tables another letter the rule corrects, so the next tick rewrites each of them. Only
// tables that carry L, C, F or P are picked: the rule maps a table's items back onto those letters, so the
// letters churn without drifting away from the seeded mix. Returns how many tables changed.
std::uint64_t churn(FloorClient& admin, int tables, int round)
{
    return admin.execute("UPDATE mesa SET status = IF(status = 'L', 'C', 'L')"
                         " WHERE BINARY status IN ('L', 'C', 'F', 'P')"
                         " ORDER BY CRC32(CONCAT(codigo, '/', " +
                         std::to_string(round) + ")), codigo LIMIT " + std::to_string(tables / 10));
}

// Moves one size's tables out of the way under names of their own, and back.
void park(FloorClient& admin, int tables)
{
    const std::string n = std::to_string(tables);
    admin.execute("RENAME TABLE mesa TO bench_mesa_" + n + ", items_atendimento TO bench_items_" + n +
                  ", parametros TO bench_parametros_" + n);
}

void unpark(FloorClient& admin, int tables)
{
    const std::string n = std::to_string(tables);
    admin.execute("RENAME TABLE bench_mesa_" + n + " TO mesa, bench_items_" + n +
                  " TO items_atendimento, bench_parametros_" + n + " TO parametros");
}

void snapshot(FloorClient& admin, const std::string& name)
{
    admin.execute("CREATE OR REPLACE TABLE " + name + " (PRIMARY KEY (codigo)) AS SELECT codigo, status FROM mesa");
}

void restore(FloorClient& admin, const std::string& name)
{
    admin.execute("UPDATE mesa JOIN " + name + " s USING (codigo) SET mesa.status = s.status" +
                  " WHERE NOT (BINARY mesa.status <=> BINARY s.status)");
}

// Tables whose letters differ, case and NULL included, between the saved states (or "mesa").
long long differences(FloorClient& admin, const std::string& first, const std::string& second)
{
    FloorClient::Rows rows = admin.select("SELECT (SELECT COUNT(*) FROM " + first + ") - (SELECT COUNT(*) FROM " +
                                          second + ") + (SELECT COUNT(*) FROM " + first + " a JOIN " + second +
                                          " b USING (codigo) WHERE NOT (BINARY a.status <=> BINARY b.status))");
    return std::atoll(rows.value(0, 0));
}

// The whole rule in one statement: mesa joined with its A and X counts on the working date.
const char* const setBased = R"sql(UPDATE mesa LEFT JOIN (
  SELECT i.mesa, SUM(i.status = 'A') AS a, SUM(i.status = 'X') AS x
  FROM items_atendimento i JOIN (SELECT databaseatendimento FROM parametros LIMIT 1) p
    ON i.data = p.databaseatendimento
  WHERE i.status IN ('A', 'X')
  GROUP BY i.mesa) c ON c.mesa = mesa.codigo
SET mesa.status = CASE
  WHEN BINARY mesa.status IN ('L', 'C', 'F') THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'F' ELSE 'L' END
  WHEN BINARY mesa.status = 'P' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'P' ELSE 'L' END
  WHEN BINARY mesa.status = 'O' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'C' WHEN c.x > 0 THEN 'F' ELSE 'O' END
  WHEN BINARY mesa.status = 'S' THEN
    CASE WHEN c.a > 0 AND c.x > 0 THEN 'P' WHEN c.a > 0 THEN 'S' WHEN c.x > 0 THEN 'F' ELSE 'S' END
  ELSE mesa.status END)sql";

} // namespace Workload

// The texts the program sends for the rows of its table list: one write-back per decided table, as the script
// runner sends it (without the ";" that separates the script's statements).
std::vector<std::string> writeBacks(const FloorClient::Rows& tables)
{
    std::vector<std::string> texts;
    for (std::size_t row = 0; row < tables.size(); ++row) {
        const char* status = tables.value(row, 1);
        const QString decision = NewTableStatus(status == nullptr ? QString() : QString::fromUtf8(status),
                                                std::atoll(tables.value(row, 2)), std::atoll(tables.value(row, 3)));
        if (decision.isEmpty())
            continue;
        QString text = Statements::writeBack(decision, std::atoll(tables.value(row, 0)));
        text.chop(1);
        texts.push_back(text.toStdString());
    }
    return texts;
}

// Records where the grid's work falls inside one tick, from the outside: the model's reset signals, the
// controls' enable signal (connected after the window's own, so they fire after the grid has been disabled or
// enabled) and the first style or palette change the heartbeat colour sends to the grid or its parts.
class GridClock : public QObject
{
public:
    struct Phases
    {
        double disable = 0; // from the call to the grid disabled
        double reset = 0;   // from the model's reset to the grid enabled again
        double tail = 0;    // from the heartbeat restyle to the end of the tick: scroll, layout and paint
    };

    GridClock(QTableView* grid, TableListModel* model) : m_grid(grid)
    {
        connect(model, &TableListModel::controlsEnabledChanged, this,
                [this](bool enabled) { (enabled ? m_enabled : m_disabled) = Clock::now(); });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetBegin = Clock::now(); });
        m_grid->installEventFilter(this);
        for (QObject* part : m_grid->children())
            part->installEventFilter(this);
    }

    ~GridClock() override
    {
        m_grid->removeEventFilter(this);
        for (QObject* part : m_grid->children())
            part->removeEventFilter(this);
    }

    void start()
    {
        m_start = Clock::now();
        m_styleBegin.reset();
    }

    Phases stop() const
    {
        const Clock::time_point end = Clock::now();
        if (!m_styleBegin)
            throw std::runtime_error("the tick sent neither a style nor a palette change to the grid");
        return {millisecondsBetween(m_start, m_disabled), millisecondsBetween(m_resetBegin, m_enabled),
                millisecondsBetween(*m_styleBegin, end)};
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) && !m_styleBegin)
            m_styleBegin = Clock::now();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_grid;
    Clock::time_point m_start;
    Clock::time_point m_disabled;
    Clock::time_point m_resetBegin;
    Clock::time_point m_enabled;
    std::optional<Clock::time_point> m_styleBegin;
};

// Notes the first paint of the window, for the start-up figure.
class FirstPaint : public QObject
{
public:
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// What one run took: wall-clock time, and this process's CPU time, which leaves out the server and the wire.
struct Timing
{
    double wall = 0;
    double cpu = 0;
};

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times what runs between its construction and stop(); several stretches add up.
class Stopwatch
{
public:
    Stopwatch() { resume(); }
    void resume()
    {
        m_wallStart = Clock::now();
        m_cpuStart = cpuMilliseconds();
    }
    void pause()
    {
        m_timing.wall += millisecondsBetween(m_wallStart, Clock::now());
        m_timing.cpu += cpuMilliseconds() - m_cpuStart;
    }
    Timing stop()
    {
        pause();
        return m_timing;
    }

private:
    Clock::time_point m_wallStart;
    double m_cpuStart = 0;
    Timing m_timing;
};

struct Samples
{
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(const Timing& timing)
    {
        wall.push_back(timing.wall);
        cpu.push_back(timing.cpu);
    }
    Timing median() const { return {::median(wall), ::median(cpu)}; }
};

struct GridMeasure
{
    Timing detached; // median tick with the grid detached from its model
    Timing attached; // median tick as the program runs it
    GridClock::Phases phases;
};

struct Result
{
    int tables = 0;
    const char* state = "";
    Timing vortan;
    Timing floor;
    Timing setBased;
};

class Bench
{
public:
    static constexpr int largest = 10000;

    Bench(TForm_telavortan& window, const Server& server, QString& dialogText)
        : m_window(window), m_server(server), m_dialogText(dialogText),
          m_admin({server.host, server.port, server.adminUser, server.adminPassword, server.database}),
          m_floor({server.host, server.port, server.user, server.password, server.database})
    {
        m_grid = window.findChild<QTableView*>(QStringLiteral("DBGrid1"));
        if (m_grid == nullptr)
            throw std::runtime_error("the window has no grid DBGrid1");
        m_model = qobject_cast<TableListModel*>(m_grid->model());
        if (m_model == nullptr)
            throw std::runtime_error("the grid does not show the table list");
        // The throwaway server logs every statement for the tests; an ERP's server does not. The log is switched
        // on only around the ticks whose statements are compared.
        m_admin.execute("SET GLOBAL general_log = OFF");
        // Each table a tick rewrites is a commit. Flushed to this machine's disk, every commit costs a sync whose
        // time varies from a fraction of a millisecond to several, the same for every client, and that noise
        // would drown the comparison; the commits go to the operating system's cache instead.
        m_admin.execute("SET GLOBAL innodb_flush_log_at_trx_commit = 2");
        m_workingDateSql = Statements::workingDateQuery;
        const QDate date = QDate::fromString(QString::fromLatin1(Workload::workingDate), Qt::ISODate);
        m_tableListSql = SqlText::bindParameters(SqlText::foldWhitespace(QString::fromUtf8(Statements::tableListQuery)),
                                                 {{QStringLiteral("data"), SqlText::dateTimeLiteral(date)}})
                             .toStdString();
    }

    // Seeds one size and runs the program alone on it: convergence, the grid's part, the memory figure and the
    // checks. Its tables are then parked under other names until the timed passes swap them back in.
    void prepare(int tables, int rounds)
    {
        const std::string size = std::to_string(tables) + " tables";
        progress("seeding " + size);
        Workload::seed(m_admin, tables);
        Workload::snapshot(m_admin, "bench_seeded");

        // The program alone first, so that the process's peak memory after the largest size is the program's.
        progress("the program alone, " + size);
        vortanTick(); // from the seeded letters, kept for the set-based check
        Workload::snapshot(m_admin, "bench_vortan_from_seeded");
        vortanTick();
        Workload::snapshot(m_admin, steadySnapshot(tables));
        vortanTick();
        if (Workload::differences(m_admin, "mesa", steadySnapshot(tables)) != 0)
            throw std::runtime_error("the letters still change after three ticks");
        startFrom(tables, true, -1);
        vortanTick();
        if (tables >= 1000)
            measureGrid(tables, rounds);
        if (tables == largest)
            m_peakMiB = peakResidentMiB();
        checkSetBased(tables);
        checkTexts(tables);

        startFrom(tables, false, 0);
        m_writesPerTick[tables] = writeBacks(m_floor.select(m_tableListSql)).size();
        Workload::park(m_admin, tables);
        m_rounds.emplace_back(tables, rounds);
    }

    // The timed rounds. Other work on the machine comes in bursts, so the rounds of every size are spread over
    // several passes, and within a round the three kinds take turns, each from the same letters: the steady ones,
    // or those after the round's churn. The server is still tidying up after a run (a thousand small commits
    // leave other work behind than one large one), so the order turns each round and every kind follows every
    // other; the rounds come in multiples of three.
    void timedPasses(int passes)
    {
        std::map<std::pair<int, bool>, std::array<Samples, 3>> samples;
        std::map<int, std::vector<double>> changed;
        for (int pass = 0; pass < passes; ++pass) {
            for (const auto& [tables, rounds] : m_rounds) {
                progress("timed rounds, " + std::to_string(tables) + " tables, pass " + std::to_string(pass + 1) +
                         " of " + std::to_string(passes));
                Workload::unpark(m_admin, tables);
                startFrom(tables, false, 0);
                vortanTick();
                floorTick();
                setBasedRun();
                for (const bool churn : {false, true}) {
                    std::array<Samples, 3>& kinds = samples[{tables, churn}];
                    for (int round = pass * rounds / passes; round < (pass + 1) * rounds / passes; ++round) {
                        for (int turn = 0; turn < 3; ++turn) {
                            const std::uint64_t count = startFrom(tables, churn, round);
                            const int kind = (round + turn) % 3;
                            kinds[kind].add(kind == 0 ? vortanTick() : kind == 1 ? floorTick() : setBasedRun());
                            if (kind == 0 && churn)
                                changed[tables].push_back(static_cast<double>(count));
                            if (m_verbose)
                                std::fprintf(stderr, "%d %s round %d %s: %.2f ms, CPU %.2f ms\n", tables,
                                             churn ? "churn" : "steady", round, kindNames[kind],
                                             kinds[kind].wall.back(), kinds[kind].cpu.back());
                        }
                    }
                }
                startFrom(tables, false, 0);
                Workload::park(m_admin, tables);
            }
        }
        for (const auto& [tables, rounds] : m_rounds) {
            for (const bool churn : {false, true}) {
                const std::array<Samples, 3>& kinds = samples[{tables, churn}];
                m_results.push_back(
                    {tables, churn ? "churn" : "steady", kinds[0].median(), kinds[1].median(), kinds[2].median()});
            }
            m_churned[tables] = ::median(changed[tables]);
        }
    }

    void print(double startupMs, double shownMiB) const
    {
        std::printf("| tables | state | vortan ms | floor ms | set-based ms | vortan/floor |\n");
        std::printf("|---:|---|---:|---:|---:|---:|\n");
        for (const Result& r : m_results)
            std::printf("| %d | %s | %.2f | %.2f | %.2f | %.3f |\n", r.tables, r.state, r.vortan.wall, r.floor.wall,
                        r.setBased.wall, r.vortan.wall / r.floor.wall);
        std::printf("\nThe client's own CPU time in the same runs (medians; the rest is the wire and the server):\n\n");
        std::printf("| tables | state | vortan CPU ms | floor CPU ms | difference ms |\n");
        std::printf("|---:|---|---:|---:|---:|\n");
        for (const Result& r : m_results)
            std::printf("| %d | %s | %.2f | %.2f | %.2f |\n", r.tables, r.state, r.vortan.cpu, r.floor.cpu,
                        r.vortan.cpu - r.floor.cpu);
        std::printf("\n");
        for (const auto& [tables, writes] : m_writesPerTick)
            std::printf("- %d tables: %zu write-backs per tick (in the steady state all are guarded no-ops); the "
                        "churn gave %.0f tables (%.1f%%) another letter before each churn run.\n",
                        tables, writes, m_churned.at(tables), 100.0 * m_churned.at(tables) / tables);
        for (const std::string& line : m_checks)
            std::printf("- %s\n", line.c_str());
        std::printf("- Peak resident memory (ru_maxrss) right after the program's ticks at %d tables: %.1f MiB "
                    "(%.1f MiB when the window was first shown).\n",
                    largest, m_peakMiB, shownMiB);
        for (const auto& [tables, measure] : m_gridMeasures) {
            const GridClock::Phases& phases = measure.phases;
            const double grid = phases.disable + phases.reset + phases.tail;
            const double wall = measure.attached.wall;
            std::printf("- Grid's part of a steady tick at %d tables: %.2f ms of %.2f ms (%.1f%%), timed inside the "
                        "real tick: disabling the grid %.2f ms, model reset and re-enabling %.2f ms, heartbeat "
                        "restyle, scroll and repaint %.2f ms. Cross-check in CPU time, which this machine's other "
                        "work disturbs less than the wall clock: %.2f ms with the grid attached, %.2f ms detached "
                        "from its model (the heartbeat happens either way), so the model's share is %.2f ms.\n",
                        tables, grid, wall, 100 * grid / wall, phases.disable, phases.reset, phases.tail,
                        measure.attached.cpu, measure.detached.cpu, measure.attached.cpu - measure.detached.cpu);
        }
        std::printf("- Process start to the window first shown (show() with FormShow and its connection test, then "
                    "the first paint): %.0f ms.\n",
                    startupMs);
        std::printf("- Checks: %s.\n", m_failures == 0 ? "all OK" : "MISMATCH (see above)");
    }

    int failures() const { return m_failures; }

    // For a profiler: the program's steady ticks and as many floor ticks, taking turns, at one size. Under
    // callgrind, --toggle-collect='TForm_telavortan::Timer1Timer()' counts the program's tick, and
    // --toggle-collect='*floorRead*' --toggle-collect='*floorWrite*' the floor's.
    void profile(int tables, int ticks)
    {
        Workload::seed(m_admin, tables);
        for (int i = 0; i < 3; ++i)
            vortanTick();
        floorTick();
        Samples vortan, floor;
        for (int i = 0; i < ticks; ++i) {
            vortan.add(vortanTick());
            floor.add(floorTick());
            std::fprintf(stderr, "vortan %.2f ms (CPU %.2f), floor %.2f ms (CPU %.2f)\n", vortan.wall.back(),
                         vortan.cpu.back(), floor.wall.back(), floor.cpu.back());
        }
        std::printf("%d tables, steady, medians of %d: vortan %.2f ms (CPU %.2f ms), floor %.2f ms (CPU %.2f ms)\n",
                    tables, ticks, vortan.median().wall, vortan.median().cpu, floor.median().wall, floor.median().cpu);
    }

private:
    static constexpr const char* kindNames[3] = {"vortan", "floor", "set-based"};

    static std::string steadySnapshot(int tables) { return "bench_steady_" + std::to_string(tables); }

    // Puts the steady letters back and, for a churn run, gives a tenth of the tables another letter (round < 0:
    // a round none of the timed ones repeats). Returns how many tables the churn changed.
    std::uint64_t startFrom(int tables, bool churn, int round)
    {
        Workload::restore(m_admin, steadySnapshot(tables));
        const std::uint64_t changed = churn ? Workload::churn(m_admin, tables, round < 0 ? 1000000 : round) : 0;
        // Restoring the letters leaves the server purging and flushing for a while on one of only two cores;
        // whichever kind ran next paid for it, several times over. The run starts once that has settled.
        QThread::msleep(100);
        return changed;
    }

    // One tick as the timer runs it. The heartbeat colour flips only when a tick read tables and got through;
    // a failure is reported through the dialogs, which the benchmark records instead of showing.
    Timing vortanTick()
    {
        const int colour = m_window.gridColor();
        Stopwatch stopwatch;
        m_window.Timer1Timer();
        const Timing timing = stopwatch.stop();
        QCoreApplication::processEvents(); // delivers a failure report, if any
        if (!m_dialogText.isEmpty())
            throw std::runtime_error("the tick failed: " + m_dialogText.toStdString());
        if (m_window.gridColor() == colour)
            throw std::runtime_error("the tick did not complete");
        return timing;
    }

    // The floor: both queries read to the end, then the program's write-backs one by one. Working out the texts
    // from the rows is left out of the time, so the floor is the wire and the server alone.
    Timing floorTick()
    {
        Stopwatch stopwatch;
        FloorClient::Rows tables = floorRead();
        stopwatch.pause();
        const std::vector<std::string> texts = writeBacks(tables);
        stopwatch.resume();
        floorWrite(texts);
        return stopwatch.stop();
    }

    // The floor's two halves, apart so that a profiler can count them without the texts' making.
    [[gnu::noinline]] FloorClient::Rows floorRead()
    {
        {
            FloorClient::Rows date = m_floor.select(m_workingDateSql);
        }
        return m_floor.select(m_tableListSql);
    }

    [[gnu::noinline]] void floorWrite(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts)
            m_floor.execute(text);
    }

    Timing setBasedRun()
    {
        Stopwatch stopwatch;
        m_floor.execute(Workload::setBased);
        return stopwatch.stop();
    }

    // The grid's part of a steady tick, two ways, in rounds that take turns so that both see the same machine:
    // timed from inside the real tick (GridClock), and as the difference between ticks with the grid detached
    // from its model and attached. Each timed tick follows an untimed one in the same arrangement, so no
    // re-attaching work is left over for it.
    void measureGrid(int tables, int rounds)
    {
        progress("the grid's part, " + std::to_string(tables) + " tables");
        startFrom(tables, false, 0);
        const std::vector<int> widths = columnWidths();
        GridMeasure measure;
        Samples detached, attached;
        std::vector<double> disable, reset, tail;
        GridClock clock(m_grid, m_model);
        for (int round = 0; round < rounds; ++round) {
            m_grid->setModel(nullptr);
            vortanTick();
            detached.add(vortanTick());

            m_grid->setModel(m_model);
            for (int column = 0; column < static_cast<int>(widths.size()); ++column)
                m_grid->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
            if (columnWidths() != widths)
                throw std::runtime_error("the grid's columns changed when its model came back");
            vortanTick();
            clock.start();
            attached.add(vortanTick());
            const GridClock::Phases phases = clock.stop();
            disable.push_back(phases.disable);
            reset.push_back(phases.reset);
            tail.push_back(phases.tail);
        }
        measure.detached = detached.median();
        measure.attached = attached.median();
        measure.phases = {::median(disable), ::median(reset), ::median(tail)};
        m_gridMeasures[tables] = measure;
    }

    std::vector<int> columnWidths() const
    {
        std::vector<int> widths;
        for (int column = 0; column < TableListModel::ColumnCount; ++column)
            widths.push_back(m_grid->columnWidth(column));
        return widths;
    }

    void record(bool ok, const std::string& line)
    {
        if (!ok)
            ++m_failures;
        m_checks.push_back(line);
    }

    // The set-based statement must leave the tables as the program leaves them, from the seeded letters (every
    // case of the rule) and from churned ones.
    void checkSetBased(int tables)
    {
        Workload::restore(m_admin, "bench_seeded");
        m_floor.execute(Workload::setBased);
        const long long fromSeeded = Workload::differences(m_admin, "mesa", "bench_vortan_from_seeded");

        startFrom(tables, true, 1000);
        Workload::snapshot(m_admin, "bench_churned");
        vortanTick();
        Workload::snapshot(m_admin, "bench_vortan_from_churned");
        Workload::restore(m_admin, "bench_churned");
        m_floor.execute(Workload::setBased);
        const long long fromChurned = Workload::differences(m_admin, "mesa", "bench_vortan_from_churned");

        const bool ok = fromSeeded == 0 && fromChurned == 0;
        record(ok, std::to_string(tables) +
                       " tables, set-based end state vs the program's: " + (ok ? "OK" : "MISMATCH") + " (" +
                       std::to_string(fromSeeded) + " tables differ from the seeded letters, " +
                       std::to_string(fromChurned) + " from churned ones)");
    }

    // The floor must send what the program sends: the statements the server logged during a program's tick are
    // compared with the floor's texts for the same letters, steady and churned.
    void checkTexts(int tables)
    {
        std::vector<std::string> outcomes;
        bool ok = true;
        for (const bool churn : {false, true}) {
            startFrom(tables, churn, 2000);
            std::vector<std::string> expected{m_workingDateSql, m_tableListSql};
            for (std::string& text : writeBacks(m_floor.select(m_tableListSql)))
                expected.push_back(std::move(text));

            m_admin.execute("SET GLOBAL general_log = ON");
            const qint64 begin = QFile(QString::fromStdString(m_server.generalLog)).size();
            vortanTick();
            const qint64 end = QFile(QString::fromStdString(m_server.generalLog)).size();
            m_admin.execute("SET GLOBAL general_log = OFF");

            const std::vector<std::string> sent = loggedQueries(begin, end);
            const bool same = sent == expected;
            ok = ok && same;
            outcomes.push_back(std::string(churn ? "churn " : "steady ") + (same ? "OK" : "MISMATCH") + " (" +
                               std::to_string(sent.size()) + " statements logged, " + std::to_string(expected.size()) +
                               " expected)");
        }
        record(ok, std::to_string(tables) + " tables, statements the program sent (general log) vs the floor's: " +
                       outcomes[0] + ", " + outcomes[1]);
    }

    // The "Query" entries logged between the two file offsets, of the connection that sent the first one.
    std::vector<std::string> loggedQueries(qint64 begin, qint64 end) const
    {
        QFile file(QString::fromStdString(m_server.generalLog));
        if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
            throw std::runtime_error("cannot read the general log " + m_server.generalLog);
        const QString text = QString::fromUtf8(file.read(end - begin));
        static const QRegularExpression entry(
            QStringLiteral(R"(^(?:\d{6}\s+\d{1,2}:\d{2}:\d{2})?\s+(\d+) ([A-Za-z ]+)\t(.*)$)"));
        std::vector<std::string> queries;
        QString connection;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = entry.match(line);
            if (!match.hasMatch() || match.captured(2) != QLatin1String("Query"))
                continue;
            if (connection.isEmpty())
                connection = match.captured(1);
            if (match.captured(1) == connection)
                queries.push_back(match.captured(3).toStdString());
        }
        return queries;
    }

    TForm_telavortan& m_window;
    const Server& m_server;
    QString& m_dialogText;
    FloorClient m_admin;
    FloorClient m_floor;
    QTableView* m_grid = nullptr;
    TableListModel* m_model = nullptr;
    std::string m_workingDateSql;
    std::string m_tableListSql;

    std::vector<std::pair<int, int>> m_rounds; // tables, timed rounds
    std::vector<Result> m_results;
    std::map<int, std::size_t> m_writesPerTick;
    std::map<int, double> m_churned;
    std::vector<std::string> m_checks;
    int m_failures = 0;
    double m_peakMiB = 0;
    std::map<int, GridMeasure> m_gridMeasures;
    // VORTAN_BENCH_VERBOSE=1 prints every timed run to standard error.
    const bool m_verbose = qEnvironmentVariableIntValue("VORTAN_BENCH_VERBOSE") != 0;
};

int run(const std::string& serverDir, const QStringList& options)
{
    const Server server = readServer(serverDir);

    // The application as the program prepares it.
    QApplication::setFont(TForm_telavortan::windowFont());
    applyStyle(QStringLiteral("Sky"));
    QApplication::setApplicationName(Dialogs::applicationTitle);
    QIcon icon;
    for (const char* file : {":/vortan/vortan-16.png", ":/vortan/vortan-32.png", ":/vortan/vortan-48.png"})
        icon.addFile(QString::fromLatin1(file));
    QApplication::setWindowIcon(icon);

    QString dialogText;
    Dialogs::setHandler([&dialogText](const DialogRequest& request) { dialogText = request.text; });

    // TIMER=0: the timer never fires by itself; the benchmark calls the tick as the timer would.
    QTemporaryDir settingsDir;
    if (!settingsDir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    QFile settings(settingsFilePath(settingsDir.path()));
    if (!settings.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + settings.fileName().toStdString());
    settings.write(
        QStringLiteral("[VORTAN]\r\nDATABASE=%1\r\nHOST=%2\r\nLOGIN=%3\r\nPASSWORD=%4\r\nPORT=%5\r\nTIMER=0\r\n")
            .arg(QString::fromStdString(server.database), QString::fromStdString(server.host),
                 QString::fromStdString(server.user), QString::fromStdString(server.password))
            .arg(server.port)
            .toUtf8());
    settings.close();

    TForm_telavortan window(settingsDir.path());
    FirstPaint firstPaint;
    window.installEventFilter(&firstPaint);
    window.show();
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (!firstPaint.painted && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double startupMs = millisecondsSinceProcessStart();
    const double shownMiB = peakResidentMiB();
    window.removeEventFilter(&firstPaint);
    if (!firstPaint.painted)
        throw std::runtime_error("the window was never painted");
    if (!dialogText.isEmpty())
        throw std::runtime_error("the window reported: " + dialogText.toStdString());
    if (window.timerInterval() != 0)
        throw std::runtime_error("the timer would fire by itself");

    Bench bench(window, server, dialogText);
    if (options.size() == 3 && options[0] == QLatin1String("--profile")) {
        bench.profile(options[1].toInt(), options[2].toInt());
        return 0;
    }
    bench.prepare(100, 33);
    bench.prepare(1000, 33);
    bench.prepare(Bench::largest, 9);
    bench.timedPasses(3);
    bench.print(startupMs, shownMiB);
    return bench.failures() == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList options = QCoreApplication::arguments().mid(2);
    if (argc < 2 || !(options.isEmpty() || (options.size() == 3 && options[0] == QLatin1String("--profile")))) {
        std::fprintf(stderr, "usage: tick_bench SERVER_DIR [--profile TABLES TICKS]\n");
        return 2;
    }
    try {
        return run(argv[1], options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tick_bench: %s\n", error.what());
        return 1;
    }
}
