/*
 * Builds the benchmark's figures from Linux clocks: the steady clock for wall time, the process's
 * CPU clock, the process's start time and its peak resident memory. Medians are taken from copies
 * of the samples, which are sorted there.
 */
#include "Measure.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

double millisecondsBetween(Clock::time_point begin, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

double median(std::vector<double> values)
{
    // No samples give 0.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // {3, 1, 2} sorts to {1, 2, 3} and gives 2; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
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
    // Reads fields 3 through 22; the last one read, the start time, is left in `field`.
    for (int number = 3; number <= 22; ++number)
        fields >> field;
    const double startSeconds = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    // CLOCK_BOOTTIME also counts since boot with suspend included, so both times share one origin.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - startSeconds) * 1000;
}

double peakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
}

double cpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}
