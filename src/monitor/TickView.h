#pragma once

// What one tick did, for the window's status line and the service's log.
struct TickResult
{
    enum class Outcome
    {
        Skipped,  // another tick was still running
        NoTables, // the table list was empty: nothing was decided or sent
        Checked,  // every table was judged and the decisions were sent
    };
    Outcome outcome = Outcome::Skipped;
    int tables = 0;     // rows of the table list
    int statements = 0; // write-back statements sent
    int changed = 0;    // of those, the ones that changed a row
};

// What a monitoring tick needs of whatever shows the table list. The window's grid keeps showing what it had
// while the tick re-reads and walks the table list, and shows it once afterwards; a service has nothing to
// show and leaves all three empty.
class TickView
{
public:
    // Before the queries are re-read: keep showing what is shown and take no user input. Calls nest.
    virtual void suspendRefresh() {}
    // After the walk, however the tick ends: show the table list as it is now, once.
    virtual void resumeRefresh() {}
    // At the end of a tick that read the table list and sent its statements, still inside the tick: a tick
    // asked for from here is skipped.
    virtual void ticked(const TickResult&) {}

protected:
    ~TickView() = default;
};
