/*
 * Drives the benchmark against one server. The constructor opens an admin link and a floor link
 * that carries the program's time-outs, finds the window's grid and its table-list model, and
 * starts the service cycle. prepare must run for a size before timedPasses can time it: it seeds
 * the tables, makes the steady snapshot, runs the checks, adds the size to m_rounds and parks the
 * tables. Every timed or checked tick starts through startFrom, which restores that snapshot and
 * can churn it. The four kinds are dispatched by tick, and the results go into members that the
 * report reads.
 */
#include "Bench.h"

#include "db/NamedParameters.h"
#include "monitor/Statements.h"
#include "shell/MainWindow.h"
#include "shell/TableListModel.h"

#include <QCoreApplication>
#include <QDate>
#include <QTableView>
#include <QThread>

#include <array>
#include <cstdio>
#include <stdexcept>

// Throws if the window has no grid named DBGrid1 or if that grid's model is not a TableListModel,
// so no Bench exists without a grid it can time. The server settings are changed before the
// service is started.
Bench::Bench(MainWindow& window, const Server& server, const QString& settingsDir, QString& dialogText)
    : m_window(window), m_server(server), m_dialogText(dialogText),
      m_admin({server.host, server.port, server.adminUser, server.adminPassword, server.database}),
      // The floor's link carries the program's own time-outs, whose handling in the client library is part of any
      // client's cost that has them.
      m_floor({server.host, server.port, server.user, server.password, server.database}, LinkTimeouts{})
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
    // The table-list query is bound once to the fixed working date. checkTexts compares the logged
    // statements against this exact string, so its binding and its collapsed whitespace must match
    // what the window and the service send.
    m_tableListSql = bindParameters(QString::fromUtf8(Statements::tableListQuery).simplified(),
                                    {{QStringLiteral("data"), Statements::dateTimeLiteral(date)}})
                         .toStdString();
    startAsService(m_service, settingsDir);
}

// The order is needed. The first window tick from the seeded letters is kept for the end-state
// checks. The state after the second tick becomes the steady snapshot. The third tick must leave
// that snapshot unchanged before anything later restores it.
void Bench::prepare(int tables, int rounds)
{
    const std::string size = std::to_string(tables) + " tables";
    progress("seeding " + size);
    Workload::seed(m_admin, tables);
    Workload::snapshot(m_admin, "bench_seeded");

    // The window alone first, so that the process's peak memory after the largest size is the window's.
    progress("the window alone, " + size);
    vortanTick(); // from the seeded letters, kept for the end-state checks
    Workload::snapshot(m_admin, "bench_vortan_from_seeded");
    vortanTick();
    Workload::snapshot(m_admin, steadySnapshot(tables));
    vortanTick();
    // differences counts the tables that differ from the steady snapshot. A count other than 0
    // means the state has not settled, and later ticks started from it would not be steady no-ops.
    if (Workload::differences(m_admin, "mesa", steadySnapshot(tables)) != 0)
        throw std::runtime_error("the letters still change after three ticks");
    // Round -1 makes startFrom churn with 1000000, so this tick sees letters different from those
    // of any timed round before the grid, memory and check steps.
    startFrom(tables, true, -1);
    vortanTick();
    // Only sizes of 1,000 tables and above get a grid measure. Smaller sizes leave no entry in
    // m_gridMeasures, so the report lists only the larger ones.
    if (tables >= 1000)
        measureGrid(tables, rounds);
    // m_peakMiB stays 0 unless the size equal to largest is prepared. When it is, the figure is
    // read straight after that size's window ticks and grid rounds.
    if (tables == largest)
        m_peakMiB = peakResidentMiB();
    checkEndStates(tables);
    checkTexts(tables);

    startFrom(tables, false, 0);
    // startFrom has just put the steady letters back, so this counts the write-backs the floor
    // would send from them. The report prints the count for each size.
    m_writesPerTick[tables] = writeBacks(m_floor.select(m_tableListSql)).size();
    Workload::park(m_admin, tables);
    // Registers the size and its round count. timedPasses walks m_rounds in the order the sizes
    // were prepared.
    m_rounds.emplace_back(tables, rounds);
}

// Samples collect across passes in maps keyed by size and state, and medians are taken only after
// every pass. Pass p runs rounds p*rounds/passes up to (p+1)*rounds/passes. For example, 8 rounds
// over 3 passes split into rounds 0-1, 2-4 and 5-7, so each round runs exactly once.
void Bench::timedPasses(int passes)
{
    // A balanced Latin square: round r runs the kinds in the order r + turns[i] (mod 4).
    constexpr std::array<std::size_t, kindCount> turns = {0, 1, 3, 2};
    std::map<std::pair<int, bool>, std::array<Samples, kindCount>> samples;
    std::map<std::pair<int, bool>, Samples> floorTexts;
    std::map<int, std::vector<double>> changed;
    for (int pass = 0; pass < passes; ++pass) {
        for (const auto& [tables, rounds] : m_rounds) {
            progress("timed rounds, " + std::to_string(tables) + " tables, pass " + std::to_string(pass + 1) + " of " +
                     std::to_string(passes));
            Workload::unpark(m_admin, tables);
            startFrom(tables, false, 0);
            // One untimed tick of each kind follows the unpark, so the first sample of a size does
            // not pay for warming the server or the links.
            for (std::size_t kind = 0; kind < kindCount; ++kind)
                tick(static_cast<Kind>(kind));
            for (const bool churn : {false, true}) {
                std::array<Samples, kindCount>& kinds = samples[{tables, churn}];
                for (int round = pass * rounds / passes; round < (pass + 1) * rounds / passes; ++round) {
                    for (const std::size_t turn : turns) {
                        // Each kind starts from a fresh restore. In churn runs the round number
                        // goes to the churn, so the four kinds of one round get that round's
                        // churn.
                        const std::uint64_t count = startFrom(tables, churn, round);
                        const std::size_t kind = (static_cast<std::size_t>(round) + turn) % kindCount;
                        kinds[kind].add(tick(static_cast<Kind>(kind)));
                        // The floor's untimed text-making is sampled alongside its timed runs, so
                        // its median comes from the same runs.
                        if (static_cast<Kind>(kind) == Kind::Floor)
                            floorTexts[{tables, churn}].add(m_floorTexts);
                        // The window runs exactly once per round, so taking the churn count at its
                        // turn records one value per churn round rather than four.
                        if (static_cast<Kind>(kind) == Kind::Vortan && churn)
                            changed[tables].push_back(static_cast<double>(count));
                        if (m_verbose)
                            std::fprintf(stderr, "%d %s round %d %s: %.2f ms, CPU %.2f ms\n", tables,
                                         churn ? "churn" : "steady", round, kindNames[kind], kinds[kind].wall.back(),
                                         kinds[kind].cpu.back());
                    }
                }
            }
            startFrom(tables, false, 0);
            Workload::park(m_admin, tables);
        }
    }
    for (const auto& [tables, rounds] : m_rounds) {
        for (const bool churn : {false, true}) {
            // Each Result holds one median Timing per kind, indexed in Kind order, plus the median
            // of the floor's text-making.
            Result result{tables, churn ? "churn" : "steady", {}, floorTexts[{tables, churn}].median()};
            for (std::size_t kind = 0; kind < kindCount; ++kind)
                result.kinds[kind] = samples[{tables, churn}][kind].median();
            m_results.push_back(result);
        }
        // The median number of tables the churn changed over all churn rounds of this size. The
        // report prints it as a count and as a share of the size.
        m_churned[tables] = ::median(changed[tables]);
    }
}

// Seeds without snapshots or checks, then converges with three window ticks and warms the service
// and floor once each. No startFrom is used, so each tick runs on whatever the previous one left,
// which is the steady state once the three ticks have reached it. The three kinds then alternate
// in a fixed order for `ticks` ticks, each tick is printed, and the medians follow.
void Bench::profile(int tables, int ticks)
{
    Workload::seed(m_admin, tables);
    for (int i = 0; i < 3; ++i)
        vortanTick();
    serviceTick();
    floorTick();
    Samples vortan, service, floor;
    for (int i = 0; i < ticks; ++i) {
        vortan.add(vortanTick());
        service.add(serviceTick());
        floor.add(floorTick());
        std::fprintf(stderr, "vortan %.2f ms (CPU %.2f), service %.2f ms (CPU %.2f), floor %.2f ms (CPU %.2f)\n",
                     vortan.wall.back(), vortan.cpu.back(), service.wall.back(), service.cpu.back(), floor.wall.back(),
                     floor.cpu.back());
    }
    std::printf("%d tables, steady, medians of %d: vortan %.2f ms (CPU %.2f ms), service %.2f ms (CPU %.2f ms), "
                "floor %.2f ms (CPU %.2f ms)\n",
                tables, ticks, vortan.median().wall, vortan.median().cpu, service.median().wall, service.median().cpu,
                floor.median().wall, floor.median().cpu);
}

void Bench::timeoutCost(int tables, int rounds)
{
    Workload::seed(m_admin, tables);
    for (int i = 0; i < 3; ++i)
        vortanTick();
    // This overwrites the steady snapshot for this size, and startFrom restores it before every
    // timed run below.
    Workload::snapshot(m_admin, steadySnapshot(tables));
    // The timed floor carries the program's time-outs; this one has none, to show what they cost.
    FloorClient bare({m_server.host, m_server.port, m_server.user, m_server.password, m_server.database});
    // Mirrors floorTick on the link without time-outs. The working-date rows are read and dropped
    // in their own scope, and the clock is paused while the texts are made.
    const auto bareFloorTick = [this, &bare] {
        Stopwatch stopwatch;
        {
            FloorClient::Rows date = bare.select(m_workingDateSql);
        }
        const FloorClient::Rows tables = bare.select(m_tableListSql);
        stopwatch.pause();
        const std::vector<std::string> texts = batches(writeBacks(tables));
        stopwatch.resume();
        for (const std::string& text : texts)
            bare.execute(text);
        return stopwatch.stop();
    };
    serviceTick();
    floorTick();
    // One untimed tick of each kind first, so no kind's first sample pays for a cold link.
    bareFloorTick();
    constexpr std::size_t kinds = 3;
    constexpr const char* names[kinds] = {"service", "floor", "floor without time-outs"};
    std::array<Samples, kinds> samples;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < kinds; ++turn) {
            // The kinds rotate each round. For example, round 2 runs (2+0)%3=2, (2+1)%3=0 and
            // (2+2)%3=1, that is the bare floor, the service and then the floor.
            const std::size_t kind = (static_cast<std::size_t>(round) + turn) % kinds;
            startFrom(tables, false, 0);
            samples[kind].add(kind == 0 ? serviceTick() : kind == 1 ? floorTick() : bareFloorTick());
        }
    }
    // Each median is printed as a share of the floor's median wall time, so the floor's own line
    // reads 1.000.
    const Timing floor = samples[1].median();
    for (std::size_t kind = 0; kind < kinds; ++kind) {
        const Timing timing = samples[kind].median();
        std::printf("%d tables, steady, medians of %d: %s %.3f ms (CPU %.3f ms), %.3f of the floor's time\n", tables,
                    rounds, names[kind], timing.wall, timing.cpu, timing.wall / floor.wall);
    }
}

std::uint64_t Bench::startFrom(int tables, bool churn, int round)
{
    Workload::restore(m_admin, steadySnapshot(tables));
    // Steady starts change nothing and return 0. A negative round becomes 1000000 for the churn.
    const std::uint64_t changed = churn ? Workload::churn(m_admin, tables, round < 0 ? 1000000 : round) : 0;
    // Restoring the letters leaves the server purging and flushing for a while on one of only two cores;
    // whichever kind ran next paid for it, several times over. The run starts once that has settled.
    QThread::msleep(100);
    return changed;
}

// Success is judged from the window's side effects. A failure text in m_dialogText makes it throw,
// and so does a grid background that did not change colour.
Timing Bench::vortanTick()
{
    // The heartbeat: the grid's background flips at every completed tick.
    const auto colour = [this] { return m_grid->viewport()->palette().color(QPalette::Base); };
    const QColor before = colour();
    Stopwatch stopwatch;
    m_window.tick();
    // The clock stops before events are processed, so delivering queued reports is not part of the
    // tick's time.
    const Timing timing = stopwatch.stop();
    // The failure check depends on this call: without it a queued report would not yet be in
    // m_dialogText.
    QCoreApplication::processEvents(); // delivers a failure report, if any
    if (!m_dialogText.isEmpty())
        throw std::runtime_error("the tick failed: " + m_dialogText.toStdString());
    if (colour() == before)
        throw std::runtime_error("the tick did not complete");
    return timing;
}

Timing Bench::serviceTick()
{
    // NothingShown is given as the view so the cycle runs without drawing. Any outcome other than
    // Checked throws, because the time would not be a full check.
    NothingShown view;
    Stopwatch stopwatch;
    const TickResult result = m_service.tick(view);
    const Timing timing = stopwatch.stop();
    if (result.outcome != TickResult::Outcome::Checked)
        throw std::runtime_error("the service's tick did not check the tables");
    return timing;
}

Timing Bench::tick(Kind kind)
{
    switch (kind) {
    case Kind::Vortan:
        return vortanTick();
    case Kind::Service:
        return serviceTick();
    case Kind::Floor:
        return floorTick();
    case Kind::SetBased:
        return setBasedRun();
    }
    // Every enumerator returns from the switch. This throw is reached only for a value outside
    // Kind.
    throw std::logic_error("no such kind");
}

// Two stopwatches are used. The outer one pauses while the inner one times the making of the
// texts, so the return value is reading plus writing and m_floorTexts holds the rest. timedPasses
// reads m_floorTexts right after each floor tick, before the next floor tick overwrites it.
Timing Bench::floorTick()
{
    Stopwatch stopwatch;
    FloorClient::Rows tables = floorRead();
    stopwatch.pause();
    Stopwatch making;
    const std::vector<std::string> texts = batches(writeBacks(tables));
    m_floorTexts = making.stop();
    stopwatch.resume();
    floorWrite(texts);
    return stopwatch.stop();
}

FloorClient::Rows Bench::floorRead()
{
    {
        // The working-date rows are read in full and freed when the scope ends, so the link has no
        // pending result when the table list is queried.
        FloorClient::Rows date = m_floor.select(m_workingDateSql);
    }
    return m_floor.select(m_tableListSql);
}

void Bench::floorWrite(const std::vector<std::string>& texts)
{
    // One execute per batch text, in order. execute drains every result of a text, so the link is
    // free for the next one.
    for (const std::string& text : texts)
        m_floor.execute(text);
}

Timing Bench::setBasedRun()
{
    Stopwatch stopwatch;
    // The whole set-based text goes in one execute, which walks every result of a multi-statement
    // text, so the time covers all of its statements.
    m_floor.execute(Workload::setBased);
    return stopwatch.stop();
}

void Bench::measureGrid(int tables, int rounds)
{
    progress("the grid's part, " + std::to_string(tables) + " tables");
    startFrom(tables, false, 0);
    const std::vector<int> widths = columnWidths();
    GridMeasure measure;
    Samples detached, attached;
    std::vector<double> disable, reset, tail;
    for (int round = 0; round < rounds; ++round) {
        // Detached rounds: one untimed tick lets the grid settle without a model, then a tick is
        // timed.
        m_grid->setModel(nullptr);
        vortanTick();
        detached.add(vortanTick());

        // Re-attaching the model can change the column widths. They are put back and checked, so
        // attached ticks draw the same layout as detached ones.
        m_grid->setModel(m_model);
        for (int column = 0; column < static_cast<int>(widths.size()); ++column)
            m_grid->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
        if (columnWidths() != widths)
            throw std::runtime_error("the grid's columns changed when its model came back");
        vortanTick();
        // Made after the grid took its model back, so that the clock's slots follow the grid's own.
        GridClock clock(m_grid, m_model);
        clock.start();
        attached.add(vortanTick());
        // Each phase is collected on its own, and its median is taken separately below.
        const GridClock::Phases phases = clock.stop();
        disable.push_back(phases.disable);
        reset.push_back(phases.reset);
        tail.push_back(phases.tail);
    }
    measure.detached = detached.median();
    measure.attached = attached.median();
    // The three phase medians come from separate lists, so their sum need not equal the grid's
    // time in any single tick.
    measure.phases = {::median(disable), ::median(reset), ::median(tail)};
    m_gridMeasures[tables] = measure;
}

// One width per model column, in column order. measureGrid compares two of these vectors to notice
// a layout change.
std::vector<int> Bench::columnWidths() const
{
    std::vector<int> widths;
    for (int column = 0; column < TableListModel::ColumnCount; ++column)
        widths.push_back(m_grid->columnWidth(column));
    return widths;
}
