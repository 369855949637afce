#pragma once

#include "Measure.h"

#include "shell/TableListModel.h"

#include <QEvent>
#include <QObject>
#include <QTableView>

#include <optional>
#include <stdexcept>

// Records where the grid's work falls inside one tick, from the outside. The tick disables the grid first and
// enables it again after the heartbeat; the grid's own EnabledChange event comes once the grid and all its parts
// have changed. The model's reset shows the tables after the walk, before the statements go out; the model's
// signals mark it, and the end of the reset is noted once the grid has taken the new rows, since this clock's
// slot is connected after the grid's: make the clock after the grid was given its model. The heartbeat colour
// sends the first style or palette change to the grid or its parts.
class GridClock : public QObject
{
public:
    struct Phases
    {
        double disable = 0; // from the call to the grid disabled
        double reset = 0;   // the model's reset, the grid's taking the new rows included
        double tail = 0;    // from the heartbeat restyle to the end of the tick: scroll, re-enabling, layout and paint
    };

    GridClock(QTableView* grid, TableListModel* model) : m_grid(grid)
    {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetBegin = Clock::now(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_resetEnd = Clock::now(); });
        m_grid->installEventFilter(this);
        for (QObject* part : m_grid->children())
            part->installEventFilter(this);
    }

    ~GridClock() override
    {
        m_grid->removeEventFilter(this);
        for (QObject* part : m_grid->children())
            part->removeEventFilter(this);
    }

    void start()
    {
        m_start = Clock::now();
        m_disabled.reset();
        m_resetBegin.reset();
        m_resetEnd.reset();
        m_styleBegin.reset();
        m_enabled.reset();
    }

    Phases stop() const
    {
        const Clock::time_point end = Clock::now();
        if (!m_disabled || !m_enabled)
            throw std::runtime_error("the tick did not disable and enable the grid");
        if (!m_resetBegin || !m_resetEnd)
            throw std::runtime_error("the tick did not reset the grid's model");
        if (!m_styleBegin)
            throw std::runtime_error("the tick sent neither a style nor a palette change to the grid");
        // The phases are read between these moments; in another order they would time something else.
        if (!(*m_disabled <= *m_resetBegin && *m_resetEnd <= *m_styleBegin && *m_styleBegin <= *m_enabled))
            throw std::runtime_error("the tick's grid work came in another order than the clock reads it");
        return {millisecondsBetween(m_start, *m_disabled), millisecondsBetween(*m_resetBegin, *m_resetEnd),
                millisecondsBetween(*m_styleBegin, end)};
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) && !m_styleBegin)
            m_styleBegin = Clock::now();
        if (event->type() == QEvent::EnabledChange && watched == m_grid)
            (m_grid->isEnabled() ? m_enabled : m_disabled) = Clock::now();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_grid;
    Clock::time_point m_start;
    std::optional<Clock::time_point> m_disabled;
    std::optional<Clock::time_point> m_resetBegin;
    std::optional<Clock::time_point> m_resetEnd;
    std::optional<Clock::time_point> m_styleBegin;
    std::optional<Clock::time_point> m_enabled;
};

// Notes the first paint of the window, for the start-up figure.
class FirstPaint : public QObject
{
public:
    bool painted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};
