/*
 * Times three kinds of check through a loopback proxy that delays each direction of the link: the
 * window's tick, the service's tick and the set-based statement. The constructor points the
 * window's and the service's settings, and the set-based client, at the proxy's port. `measure`
 * seeds the tables and lets the letters converge at no delay. Then, for each delay, it brings
 * every link up, runs the rounds in a rotating order and keeps each kind's median time and its
 * round trips per run. `print` writes the results as Markdown.
 */
#include "LinkBench.h"

#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QTableView>

#include <cstdio>
#include <stdexcept>
#include <string>

// m_proxy is declared before m_setBased, so it is already listening when the set-based client
// connects through `m_proxy.port()`; its delay starts at zero so that connecting costs nothing
// extra.
LinkBench::LinkBench(const Server& server, FloorClient& admin, QString& dialogText)
    : m_admin(admin), m_dialogText(dialogText), m_proxy(static_cast<int>(server.port), std::chrono::milliseconds(0)),
      m_setBased(
          {server.host, static_cast<unsigned int>(m_proxy.port()), server.user, server.password, server.database})
{
    if (!m_settingsDir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    writeSettings(m_settingsDir.path(), server, static_cast<unsigned int>(m_proxy.port()));
    m_window = std::make_unique<MainWindow>(m_settingsDir.path());
    m_window->show();
    QCoreApplication::processEvents();
    // Showing the window makes its first check; the events processed above deliver any report of a
    // failure to the dialog handler, which fills m_dialogText.
    if (!m_dialogText.isEmpty())
        throw std::runtime_error("the window on the slow link reported: " + m_dialogText.toStdString());
    startAsService(m_service, m_settingsDir.path());
}

LinkBench::~LinkBench() = default;

void LinkBench::measure(int tables, const std::vector<int>& delaysMs, int rounds)
{
    progress("slow link, seeding " + std::to_string(tables) + " tables");
    Workload::seed(m_admin, tables);
    m_proxy.setDelay(std::chrono::milliseconds(0));
    // Converged letters: every write-back is a guarded no-op, so every run starts from the same letters.
    int roundTrips = 0;
    // Three window checks at no delay; their round trips go to a local count that no result reads.
    for (int i = 0; i < 3; ++i)
        run(Window, roundTrips);
    for (const int delayMs : delaysMs) {
        progress("slow link, " + std::to_string(tables) + " tables, " + std::to_string(delayMs) + " ms each way");
        m_proxy.setDelay(std::chrono::milliseconds(delayMs));
        // Each link is up before its timed checks, as between two checks of a running program.
        for (int kind = 0; kind < KindCount; ++kind)
            run(static_cast<Kind>(kind), roundTrips);
        // Both arrays start empty: the timings are filled from the samples below, and run() adds
        // each kind's round trips to them.
        Result result{tables, delayMs, rounds, {}, {}};
        Samples samples[KindCount];
        for (int round = 0; round < rounds; ++round) {
            for (int turn = 0; turn < KindCount; ++turn) {
                // The order rotates every round: round 0 runs Window, Service, SetBased; round 1
                // runs Service, SetBased, Window; round 2 runs SetBased, Window, Service; so over
                // every three rounds each kind takes each place once.
                const auto kind = static_cast<Kind>((round + turn) % KindCount);
                samples[kind].add(run(kind, result.roundTrips[kind]));
            }
        }
        for (int kind = 0; kind < KindCount; ++kind) {
            result.timings[kind] = samples[kind].median();
            // Integer division of the round trips summed over all rounds, so 31 over 5 rounds
            // reads as 6.
            result.roundTrips[kind] /= rounds;
        }
        m_results.push_back(result);
    }
}

Timing LinkBench::run(Kind kind, int& roundTrips)
{
    // The proxy counts the round trips; the difference across the run is this run's share.
    const int before = m_proxy.roundTrips();
    Stopwatch stopwatch;
    switch (kind) {
    case Window:
        windowCheck();
        break;
    case Service: {
        NothingShown view;
        if (m_service.tick(view).outcome != TickResult::Outcome::Checked)
            throw std::runtime_error("the service's check on the slow link did not check the tables");
        break;
    }
    case SetBased:
        m_setBased.execute(Workload::setBased);
        break;
    case KindCount:
        break;
    }
    const Timing timing = stopwatch.stop();
    roundTrips += m_proxy.roundTrips() - before;
    return timing;
}

void LinkBench::windowCheck()
{
    // The heartbeat: the grid's background flips at every completed check.
    const auto* grid = m_window->findChild<QTableView*>(QStringLiteral("DBGrid1"));
    if (grid == nullptr)
        throw std::runtime_error("the window has no grid DBGrid1");
    // The heartbeat colour before the tick; an unchanged colour afterwards means the check did not
    // complete.
    const QColor before = grid->viewport()->palette().color(QPalette::Base);
    m_window->tick();
    QCoreApplication::processEvents(); // delivers a failure report, if any
    if (!m_dialogText.isEmpty())
        throw std::runtime_error("the check on the slow link failed: " + m_dialogText.toStdString());
    if (grid->viewport()->palette().color(QPalette::Base) == before)
        throw std::runtime_error("the check on the slow link did not complete");
}

void LinkBench::print() const
{
    // The heading reads the round count from the first result, so with no results there is nothing
    // to print.
    if (m_results.empty())
        return;
    std::printf("\nThrough a slow link: a loopback proxy delays each direction by the one-way delay, so every query "
                "waits twice that for its answer. Steady letters, the link already up; medians of %d runs. The "
                "round trips are those one check waited for, counted by the proxy:\n\n",
                m_results.front().rounds);
    std::printf("| tables | one-way delay | vortan ms | service ms | set-based ms | round trips per check: vortan, "
                "service, set-based |\n");
    std::printf("|---:|---:|---:|---:|---:|---|\n");
    for (const Result& r : m_results)
        std::printf("| %d | %d ms | %.1f | %.1f | %.1f | %d, %d, %d |\n", r.tables, r.delayMs, r.timings[Window].wall,
                    r.timings[Service].wall, r.timings[SetBased].wall, r.roundTrips[Window], r.roundTrips[Service],
                    r.roundTrips[SetBased]);
}
