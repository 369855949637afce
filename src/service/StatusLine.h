#pragma once

#include "CheckHistory.h"
#include "monitor/TickResult.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// While checks outlast their interval: the last check's time and the interval.
struct SlowCheck
{
    std::chrono::milliseconds took;
    std::chrono::milliseconds interval;
};

// The one sentence that systemctl status shows for the service: when the last check worked, how many tables it
// read and how many of its statements changed a row; or, while the checks fail, since when and why. Times are
// the wall clock's, as a person reads them: the time of day, with the date in front when it is not today's.
//
// last is the last check that worked, history the run of failures the checks are in. The history keeps its
// times on the steady clock, which a clock set by hand or by NTP does not move; now and wallNow are the same
// moment on both clocks, and a time of the history is shown as long before wallNow as it is before now.
//
// slow, while checks outlast their interval, ends the line with what the last one took.
QString statusLine(const std::optional<TickResult>& last, const CheckHistory& history,
                   CheckHistory::Clock::time_point now, const QDateTime& wallNow,
                   const std::optional<SlowCheck>& slow = std::nullopt);

// The words for checks that outlast their interval: how long the last one took, and what follows from it.
QString slowCheckText(const SlowCheck& slow);
