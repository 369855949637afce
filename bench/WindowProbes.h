#pragma once

#include "Measure.h"

#include "shell/TableListModel.h"

#include <QEvent>
#include <QObject>
#include <QTableView>

#include <optional>
#include <stdexcept>

// Records where the grid's work falls inside one tick, from the outside: the model's reset signals, the
// refresh's suspend signal (connected after the window's own, so they fire after the grid has been disabled or
// enabled) and the first style or palette change the heartbeat colour sends to the grid or its parts.
class GridClock : public QObject
{
public:
    struct Phases
    {
        double disable = 0; // from the call to the grid disabled
        double reset = 0;   // from the model's reset to the grid enabled again
        double tail = 0;    // from the heartbeat restyle to the end of the tick: scroll, layout and paint
    };

    GridClock(QTableView* grid, TableListModel* model) : m_grid(grid)
    {
        connect(model, &TableListModel::refreshSuspendedChanged, this,
                [this](bool suspended) { (suspended ? m_disabled : m_enabled) = Clock::now(); });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetBegin = Clock::now(); });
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
        m_styleBegin.reset();
    }

    Phases stop() const
    {
        const Clock::time_point end = Clock::now();
        if (!m_styleBegin)
            throw std::runtime_error("the tick sent neither a style nor a palette change to the grid");
        return {millisecondsBetween(m_start, m_disabled), millisecondsBetween(m_resetBegin, m_enabled),
                millisecondsBetween(*m_styleBegin, end)};
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) && !m_styleBegin)
            m_styleBegin = Clock::now();
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_grid;
    Clock::time_point m_start;
    Clock::time_point m_disabled;
    Clock::time_point m_resetBegin;
    Clock::time_point m_enabled;
    std::optional<Clock::time_point> m_styleBegin;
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
