#pragma once

// What a monitoring tick needs of whatever shows the table list. The window's grid keeps showing what it had
// while the tick re-reads and walks the table list, and shows it once afterwards; a service has nothing to
// show and leaves both empty.
class TickView
{
public:
    // Before the queries are re-read: keep showing what is shown and take no user input. Calls nest.
    virtual void suspendRefresh() {}
    // After the walk, however the tick ends: show the table list as it is now, once.
    virtual void resumeRefresh() {}

protected:
    ~TickView() = default;
};
