/*
 * Builds the status line the supervisor shows, and the warning about checks that outlast their
 * interval. Times come from the history's steady clock and are shown as wall-clock times by
 * subtracting their age from the current wall time. A slow-check sentence is added to every line
 * except the one that waits for the first check.
 */
#include "StatusLine.h"

#include "Log.h"

#include <chrono>

namespace {

// The longest failure message the line shows whole: systemctl status gives the line one row of the terminal, and
// the log has all of a longer one.
constexpr qsizetype longestMessage = 160;

QString clockText(CheckHistory::Clock::time_point at, CheckHistory::Clock::time_point now, const QDateTime& wallNow)
{
    // Example: a check 90000 ms before a wall time of 10:01:30 shows as 10:00:00; one made before
    // midnight also shows its date.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(now - at);
    const QDateTime wallAt = wallNow.addMSecs(-before.count());
    if (wallAt.date() == wallNow.date())
        return wallAt.toString(QStringLiteral("HH:mm:ss"));
    return wallAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

QString slowCheckText(const SlowCheck& slow)
{
    return QStringLiteral("The last check took %1 ms, longer than the interval of %2 ms: each check now starts a full "
                          "interval after the last one ended")
        .arg(slow.took.count())
        .arg(slow.interval.count());
}

QString statusLine(const std::optional<TickResult>& last, const CheckHistory& history,
                   CheckHistory::Clock::time_point now, const QDateTime& wallNow, const std::optional<SlowCheck>& slow)
{
    const QString slowSentence = slow ? u' ' + Log::sentence(slowCheckText(*slow)) : QString();
    if (history.isFailing()) {
        QString message = history.lastFailure();
        // A 200-character message keeps its first 160 characters and ends in "...".
        if (message.size() > longestMessage)
            message = message.left(longestMessage) + QStringLiteral("...");
        return Log::sentence(QStringLiteral("Failing since %1: %2")
                                 .arg(clockText(history.failingSince(), now, wallNow), message)) +
               slowSentence;
    }

    const std::optional<CheckHistory::Clock::time_point> worked = history.lastSuccess();
    // A skipped check, or no success yet in the history, leaves nothing counted to report.
    if (!last || !worked || last->outcome == TickResult::Outcome::Skipped)
        return Log::sentence(QStringLiteral("Waiting for the first check"));
    const QString at = clockText(*worked, now, wallNow);
    if (last->outcome == TickResult::Outcome::NoTables)
        return Log::sentence(QStringLiteral("Checked at %1: mesa has no tables, nothing was sent").arg(at)) +
               slowSentence;
    const QString tables = plural(last->tables(), "table", "tables");
    // With zero statements a count of changed rows would say nothing, so a different sentence is
    // used.
    if (last->statements == 0)
        return Log::sentence(QStringLiteral("Checked %1 at %2: no statement was needed").arg(tables, at)) +
               slowSentence;
    return Log::sentence(QStringLiteral("Checked %1 at %2: %3 of %4 changed a row")
                             .arg(tables, at)
                             .arg(last->changed)
                             .arg(plural(last->statements, "statement", "statements"))) +
           slowSentence;
}
