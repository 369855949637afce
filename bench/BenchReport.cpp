#include "Bench.h"

#include <cstdio>
#include <string>

void Bench::print(double startupMs, double shownMiB) const
{
    std::printf(
        "| tables | state | vortan ms | service ms | floor ms | set-based ms | vortan/floor | service/floor |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Result& r : m_results) {
        const double floor = r.of(Kind::Floor).wall;
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.3f | %.3f |\n", r.tables, r.state,
                    r.of(Kind::Vortan).wall, r.of(Kind::Service).wall, floor, r.of(Kind::SetBased).wall,
                    r.of(Kind::Vortan).wall / floor, r.of(Kind::Service).wall / floor);
    }
    std::printf("\nThe client's own CPU time in the same runs (medians; the rest is the wire and the server). The "
                "service's CPU above the floor's is also given as a share of the floor's time, and the floor's "
                "making of its texts, which its time leaves out, on its own:\n\n");
    std::printf(
        "| tables | state | vortan CPU ms | service CPU ms | floor CPU ms | vortan - floor ms | service - floor "
        "ms | service - floor, of the floor's time | floor's texts, untimed CPU ms |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Result& r : m_results) {
        const double floor = r.of(Kind::Floor).cpu;
        const double serviceExtra = r.of(Kind::Service).cpu - floor;
        std::printf("| %d | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f%% | %.2f |\n", r.tables, r.state,
                    r.of(Kind::Vortan).cpu, r.of(Kind::Service).cpu, floor, r.of(Kind::Vortan).cpu - floor,
                    serviceExtra, 100 * serviceExtra / r.of(Kind::Floor).wall, r.floorTexts.cpu);
    }
    std::string over;
    for (const Result& r : m_results) {
        const double ratio = r.of(Kind::Service).wall / r.of(Kind::Floor).wall;
        if (ratio > serviceTarget) {
            char text[64];
            std::snprintf(text, sizeof text, "%s%d %s (%.3f)", over.empty() ? "" : ", ", r.tables, r.state, ratio);
            over += text;
        }
    }
    std::printf("\nService/floor target, at most %.2f: %s.\n", serviceTarget,
                over.empty() ? "met at every size, steady and churned" : ("exceeded at " + over).c_str());
    std::printf("\n");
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
    std::printf("- Process start to the window first shown (show() with startMonitoring and its connection test, then "
                "the first paint): %.0f ms.\n",
                startupMs);
    std::printf("- Checks: %s.\n", m_failures == 0 ? "all OK" : "MISMATCH (see above)");
}
