/*
 * Counts the checks that failed since the last one that worked, and turns each check's outcome
 * into what the log needs. failed says whether a message is news, succeeded ends the run and gives
 * its length, and durationText puts such a length into words through plural.
 */
#include "CheckHistory.h"

#include <iterator>

bool CheckHistory::failed(const QString& message, Clock::time_point now)
{
    // Only the first failure of a run stamps m_failingSince. Later ones keep it, so Recovery::over
    // covers the whole run and not just its last failure.
    if (m_failures++ == 0) {
        m_failingSince = now;
        m_lastFailure = message;
        return true;
    }
    if (message == m_lastFailure)
        return false;
    m_lastFailure = message;
    return true;
}

std::optional<CheckHistory::Recovery> CheckHistory::succeeded(Clock::time_point now)
{
    m_lastSuccess = now;
    if (m_failures == 0)
        return std::nullopt;
    // Built before the counters are reset, because the reset would zero the failure count it
    // reports.
    const Recovery recovery{m_failures, now - m_failingSince};
    m_failures = 0;
    m_lastFailure.clear();
    return recovery;
}

QString plural(qint64 count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

QString durationText(std::chrono::milliseconds duration)
{
    struct Unit
    {
        qint64 seconds;
        const char* one;
        const char* many;
    };
    static constexpr Unit units[] = {
        {86400, "day", "days"}, {3600, "hour", "hours"}, {60, "minute", "minutes"}, {1, "second", "seconds"}};
    const auto named = [](qint64 count, const Unit& unit) { return plural(count, unit.one, unit.many); };

    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    for (size_t i = 0; i < std::size(units); ++i) {
        const qint64 count = seconds / units[i].seconds;
        if (count == 0)
            continue;
        QString text = named(count, units[i]);
        if (i + 1 < std::size(units)) {
            // The second unit is taken from the remainder of the first. For 125000 ms, seconds is
            // 125, minutes is 2 and 125 % 60 / 1 gives 5: "2 minutes 5 seconds". Anything under a
            // second truncates to 0, so every unit is skipped.
            const qint64 next = seconds % units[i].seconds / units[i + 1].seconds;
            if (next > 0)
                text += u' ' + named(next, units[i + 1]);
        }
        return text;
    }
    return QStringLiteral("less than a second");
}
