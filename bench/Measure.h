#pragma once

#include <chrono>
#include <string>
#include <vector>

// Clocks and medians: what every kind's figure is made of.

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point begin, Clock::time_point end);

double median(std::vector<double> values);

// One line on standard error; the results alone go to standard output.
void progress(const std::string& text);

double millisecondsSinceProcessStart();

double peakResidentMiB();

// What one run took: wall-clock time, and this process's CPU time, which leaves out the server and the wire.
struct Timing
{
    double wall = 0;
    double cpu = 0;
};

double cpuMilliseconds();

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
