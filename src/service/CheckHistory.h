#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The run of failed checks since the last check that worked: what decides which failures the log shows. A
// server that stays down fails every check with the same message, and one line says so; a check that works
// again closes the run.
class CheckHistory
{
public:
    using Clock = std::chrono::steady_clock;

    // How a run of failures ended.
    struct Recovery
    {
        int failures = 0;
        Clock::duration over{}; // from the first failure of the run to the check that worked
    };

    // Records a failed check; returns whether its message is news: the run's first, or another than the last.
    bool failed(const QString& message, Clock::time_point now);

    // Records a check that worked; returns the run of failures it ends, if there was one.
    std::optional<Recovery> succeeded(Clock::time_point now);

    bool isFailing() const { return m_failures > 0; }
    // Meaningful while failing.
    Clock::time_point failingSince() const { return m_failingSince; }
    const QString& lastFailure() const { return m_lastFailure; }
    std::optional<Clock::time_point> lastSuccess() const { return m_lastSuccess; }

private:
    int m_failures = 0;
    Clock::time_point m_failingSince{};
    QString m_lastFailure;
    std::optional<Clock::time_point> m_lastSuccess;
};

// A count with its noun: "1 table", "2 tables".
QString plural(qint64 count, const char* one, const char* many);

// A duration as a person says it, to the second: "less than a second", "1 second", "2 minutes 5 seconds",
// "1 hour 3 minutes", "2 days 4 hours". Only the two largest units are named.
QString durationText(std::chrono::milliseconds duration);
