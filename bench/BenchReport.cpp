/*
 * Prints the results as Markdown: a wall-time table for each size and state, then a CPU table with
 * each program's CPU above the floor's, then the gate verdict. Bullets follow with the write-backs
 * and churn for each size, the recorded checks, peak memory, the grid measures, startup time and
 * the check summary. gateExceeded applies the limits declared in Bench.h to the results at 1,000
 * tables and at the largest size. It returns the cases that break a limit as text, and an empty
 * string when all hold.
 */
#include "Bench.h"

#include <cstdio>
#include <string>

void Bench::print(double startupMs, double shownMiB) const
{
    std::printf(
        "| tables | state | vortan ms | service ms | floor ms | set-based ms | vortan/floor | service/floor |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Result& r : m_results) {
        // Ratios are taken against the floor's median wall time. For example, a vortan median of
        // 12.0 ms over a floor of 8.0 ms prints 1.500.
        const double floor = r.of(Kind::Floor).wall;
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.3f | %.3f |\n", r.tables, r.state,
                    r.of(Kind::Vortan).wall, r.of(Kind::Service).wall, floor, r.of(Kind::SetBased).wall,
                    r.of(Kind::Vortan).wall / floor, r.of(Kind::Service).wall / floor);
    }
    std::printf("\nThe client's own CPU time in the same runs (medians; the rest is the wire and the server). The "
                "service's CPU above the floor's is also given as a share of the floor's time, and the floor's "
                "making of its texts, which its time leaves out, on its own:\n\n");
    std::printf(
        "| tables | state | vortan CPU ms | service CPU ms | floor CPU ms | vortan - floor ms | vortan - floor, of "
        "the floor's time | service - floor ms | service - floor, of the floor's time | floor's texts, untimed CPU "
        "ms |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Result& r : m_results) {
        const double floor = r.of(Kind::Floor).cpu;
        const double floorWall = r.of(Kind::Floor).wall;
        // The extras are CPU differences but are divided by the floor's wall time, as the gate is.
        // For example, 0.4 ms above a 10 ms floor prints 4.0%.
        const double windowExtra = r.of(Kind::Vortan).cpu - floor;
        const double serviceExtra = r.of(Kind::Service).cpu - floor;
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.1f%% | %.2f | %.1f%% | %.2f |\n", r.tables, r.state,
                    r.of(Kind::Vortan).cpu, r.of(Kind::Service).cpu, floor, windowExtra, 100 * windowExtra / floorWall,
                    serviceExtra, 100 * serviceExtra / floorWall, r.floorTexts.cpu);
    }
    const std::string over = gateExceeded();
    std::printf("\nGate (CPU above the floor's, at 1,000 and 10,000 tables): the service at most %.0f%% of the "
                "floor's time; the window at most %.0f ms at 1,000 tables and %.0f%% at 10,000: %s.\n",
                100 * serviceShareLimit, windowMsLimitAt1000, 100 * windowShareLimitAt10000,
                over.empty() ? "held at both sizes, steady and churned" : ("exceeded at " + over).c_str());
    std::printf("\n");
    // m_writesPerTick and m_churned are both keyed by the sizes prepare registered, so at() finds
    // every size once timedPasses has run.
    for (const auto& [tables, writes] : m_writesPerTick)
        std::printf("- %d tables: %zu write-backs per tick (in the steady state all are guarded no-ops); the "
                    "churn gave %.0f tables (%.1f%%) another letter before each churn run.\n",
                    tables, writes, m_churned.at(tables), 100.0 * m_churned.at(tables) / tables);
    for (const std::string& line : m_checks)
        std::printf("- %s\n", line.c_str());
    std::printf("- Peak resident memory (ru_maxrss) right after the window's ticks at %d tables: %.1f MiB "
                "(%.1f MiB when the window was first shown).\n",
                largest, m_peakMiB, shownMiB);
    for (const auto& [tables, measure] : m_gridMeasures) {
        const GridClock::Phases& phases = measure.phases;
        // The grid's part is the sum of the three phase medians, and it is given as a share of the
        // median attached tick.
        const double grid = phases.disable + phases.reset + phases.tail;
        const double wall = measure.attached.wall;
        std::printf("- Grid's part of a steady tick at %d tables: %.2f ms of %.2f ms (%.1f%%), timed inside the "
                    "real tick: disabling the grid %.2f ms, model reset %.2f ms, re-enabling, status line, "
                    "heartbeat restyle, scroll and repaint %.2f ms. Cross-check in CPU time, which this machine's "
                    "other work disturbs less than the wall clock: %.2f ms with the grid attached, %.2f ms detached "
                    "from its model (the heartbeat happens either way), so the model's share is %.2f ms.\n",
                    tables, grid, wall, 100 * grid / wall, phases.disable, phases.reset, phases.tail,
                    measure.attached.cpu, measure.detached.cpu, measure.attached.cpu - measure.detached.cpu);
    }
    std::printf("- Process start to the window first shown (show() with startMonitoring and its connection test, then "
                "the first paint): %.0f ms.\n",
                startupMs);
    std::printf("- Checks: %s.\n", m_failures == 0 ? "all OK" : "MISMATCH (see above)");
}

std::string Bench::gateExceeded() const
{
    std::string over;
    const auto exceeded = [&over](const Result& r, const char* program, double figure, const char* unit) {
        char text[96];
        std::snprintf(text, sizeof text, "%s%d %s (%s, %.1f%s)", over.empty() ? "" : ", ", r.tables, r.state, program,
                      figure, unit);
        over += text;
    };
    for (const Result& r : m_results) {
        // Only 1,000 tables and the largest size are gated. Other sizes are printed but never
        // counted against a limit.
        if (r.tables != 1000 && r.tables != largest)
            continue;
        const double floor = r.of(Kind::Floor).cpu;
        const double floorWall = r.of(Kind::Floor).wall;
        const double serviceShare = (r.of(Kind::Service).cpu - floor) / floorWall;
        if (serviceShare > serviceShareLimit)
            exceeded(r, "service", 100 * serviceShare, "%");
        const double windowMs = r.of(Kind::Vortan).cpu - floor;
        // The window's limit is an absolute figure in ms at 1,000 tables and a share of the
        // floor's wall time at the largest size. The service's limit is a share at both sizes.
        if (r.tables == 1000 && windowMs > windowMsLimitAt1000)
            exceeded(r, "window", windowMs, " ms");
        if (r.tables == largest && windowMs / floorWall > windowShareLimitAt10000)
            exceeded(r, "window", 100 * windowMs / floorWall, "%");
    }
    return over;
}
