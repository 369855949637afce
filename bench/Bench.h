#pragma once

#include "FloorClient.h"
#include "Measure.h"
#include "WindowProbes.h"
#include "Workload.h"

#include "monitor/MonitorCycle.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QTableView;
class TableListModel;
class MainWindow;

// The four kinds, in the order of the report's columns.
enum class Kind
{
    Vortan,   // the window's tick
    Service,  // the service's tick: the same cycle with nothing to show
    Floor,    // the least a client can do
    SetBased, // one statement
};
constexpr std::size_t kindCount = 4;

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
    std::array<Timing, kindCount> kinds;
    Timing floorTexts; // the floor's making of its texts, left out of its time
    const Timing& of(Kind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
};

// The kinds side by side on the same server and the same letters: it seeds each size, checks that the kinds
// agree, times them in rounds and prints the figures.
class Bench
{
public:
    static constexpr int largest = 10000;
    // The gate: the program's own CPU above the floor's, at 1,000 and 10,000 tables, steady and churned. The
    // service may add at most 5% of the floor's tick; the window at most 5 ms a tick at 1,000 tables (its repaint
    // is a fixed cost) and 5% at 10,000.
    static constexpr double serviceShareLimit = 0.05;
    static constexpr double windowMsLimitAt1000 = 5.0;
    static constexpr double windowShareLimitAt10000 = 0.05;

    // settingsDir: where the window's ERP.INI is, which the service's own cycle reads as vortand does.
    Bench(MainWindow& window, const Server& server, const QString& settingsDir, QString& dialogText);

    // Seeds one size and runs the program alone on it: convergence, the grid's part, the memory figure and the
    // checks. Its tables are then parked under other names until the timed passes swap them back in.
    void prepare(int tables, int rounds);

    // The timed rounds. Other work on the machine comes in bursts, so the rounds of every size are spread over
    // several passes, and within a round the kinds take turns, each from the same letters: the steady ones, or
    // those after the round's churn. The server is still tidying up after a run (a thousand small commits leave
    // other work behind than one large one), so the order changes each round: over four rounds every kind runs
    // once in each place and follows every other kind once. A pass's rounds come in multiples of four.
    void timedPasses(int passes);

    // The results as Markdown on standard output.
    void print(double startupMs, double shownMiB) const;

    int failures() const { return m_failures; }
    // The sizes and states where a program's CPU above the floor's exceeds the gate, empty when it holds.
    std::string gateExceeded() const;

    // For a profiler: the window's, the service's and the floor's steady ticks, taking turns, at one size. Under
    // callgrind, --toggle-collect='MainWindow::tick()' counts the window's tick,
    // --toggle-collect='*serviceTick*' the service's, and --toggle-collect='*floorRead*'
    // --toggle-collect='*floorWrite*' the floor's.
    void profile(int tables, int ticks);

    // What the program's time-outs cost: the service's steady tick, the floor's (with the program's own read,
    // write and connect time-outs) and the floor's on a link without them, taking turns over `rounds` rounds at one
    // size, each from the same letters. Prints the medians.
    void timeoutCost(int tables, int rounds);

private:
    static constexpr const char* kindNames[kindCount] = {"vortan", "service", "floor", "set-based"};

    static std::string steadySnapshot(int tables) { return "bench_steady_" + std::to_string(tables); }

    // Puts the steady letters back and, for a churn run, gives a tenth of the tables another letter (round < 0:
    // a round none of the timed ones repeats). Returns how many tables the churn changed.
    std::uint64_t startFrom(int tables, bool churn, int round);

    // One tick as the timer runs it. The heartbeat colour flips only when a tick read tables and got through;
    // a failure is reported through the dialogs, which the benchmark records instead of showing.
    Timing vortanTick();

    // The service's tick: what its timer runs, with a view that shows nothing. Anything but a completed check
    // (a failure throws, an empty table list or a skipped tick returns) would time something else.
    [[gnu::noinline]] Timing serviceTick();

    Timing tick(Kind kind);

    // The floor: both queries read to the end, then the program's write-backs in its batches. Working out the texts
    // from the rows is left out of the time, so the floor is the wire and the server alone; that part is timed
    // on its own into m_floorTexts.
    Timing floorTick();

    // The floor's two halves, apart so that a profiler can count them without the texts' making.
    [[gnu::noinline]] FloorClient::Rows floorRead();
    [[gnu::noinline]] void floorWrite(const std::vector<std::string>& texts);

    Timing setBasedRun();

    // The grid's part of a steady tick, two ways, in rounds that take turns so that both see the same machine:
    // timed from inside the real tick (GridClock), and as the difference between ticks with the grid detached
    // from its model and attached. Each timed tick follows an untimed one in the same arrangement, so no
    // re-attaching work is left over for it.
    void measureGrid(int tables, int rounds);
    std::vector<int> columnWidths() const;

    void record(bool ok, const std::string& line);

    // The service's tick and the set-based statement must leave the tables as the window's tick leaves them,
    // from the seeded letters (every case of the rule) and from churned ones.
    void checkEndStates(int tables);

    // The floor and the service must send what the window sends: the statements the server logged during a
    // window's tick and during a service's tick are compared with the floor's texts for the same letters, steady
    // and churned.
    void checkTexts(int tables);

    // The statements one tick of the kind sent, as the server's general log recorded them.
    std::vector<std::string> loggedTick(Kind kind);

    // The "Query" entries logged between the two file offsets, of the connection that sent the first one.
    std::vector<std::string> loggedQueries(qint64 begin, qint64 end) const;

    MainWindow& m_window;
    const Server& m_server;
    QString& m_dialogText;
    FloorClient m_admin;
    FloorClient m_floor;
    MonitorCycle m_service;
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
    Timing m_floorTexts;
    // VORTAN_BENCH_VERBOSE=1 prints every timed run to standard error.
    const bool m_verbose = qEnvironmentVariableIntValue("VORTAN_BENCH_VERBOSE") != 0;
};
