#pragma once

#include "Measure.h"

#include "shell/TableListModel.h"

#include <QEvent>
#include <QList>
#include <QObject>
#include <QTableView>
#include <QWidget>

#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// Records where the grid's work falls inside one tick, from the outside. The tick disables the grid first and
// enables it again as soon as the cycle returns, before the status line and the heartbeat. A widget changes its
// parts before itself: the first EnabledChange of any of the grid's parts marks the start of a change of its
// enabled state, and the grid's own EnabledChange its end. The model's reset shows the tables after the walk, before
// the statements go out; the model's signals mark it, and the end of the reset is noted once the grid has taken the
// new rows, since this clock's slot is connected after the grid's: make the clock after the grid was given its
// model. The heartbeat colour sends the first style or palette change to the grid or its parts.
class GridClock : public QObject
{
public:
    struct Phases
    {
        double disable = 0; // from the call to the grid disabled
        double reset = 0;   // the model's reset, the grid's taking the new rows included
        double tail = 0;    // from the re-enabling to the end of the tick: status line, restyle, scroll, layout, paint
    };

    GridClock(QTableView* grid, TableListModel* model) : m_grid(grid), m_parts(grid->findChildren<QWidget*>())
    {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetBegin = Clock::now(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_resetEnd = Clock::now(); });
        m_grid->installEventFilter(this);
        for (QWidget* part : m_parts)
            part->installEventFilter(this);
    }

    ~GridClock() override
    {
        m_grid->removeEventFilter(this);
        for (QWidget* part : m_parts)
            part->removeEventFilter(this);
    }

    void start()
    {
        m_start = Clock::now();
        for (std::optional<Clock::time_point>* moment :
             {&m_disabled, &m_resetBegin, &m_resetEnd, &m_enabling, &m_enabled, &m_styleBegin})
            moment->reset();
    }

    Phases stop() const
    {
        const Clock::time_point end = Clock::now();
        if (!m_disabled || !m_enabling || !m_enabled)
            throw std::runtime_error("the tick did not disable and enable the grid");
        if (!m_resetBegin || !m_resetEnd)
            throw std::runtime_error("the tick did not reset the grid's model");
        if (!m_styleBegin)
            throw std::runtime_error("the tick sent neither a style nor a palette change to the grid");
        // The phases are read between these moments; in another order they would time something else.
        const std::pair<const char*, Clock::time_point> moments[] = {
            {"the grid disabled", *m_disabled},       {"the model's reset begun", *m_resetBegin},
            {"the model's reset ended", *m_resetEnd}, {"the grid's re-enabling begun", *m_enabling},
            {"the grid enabled again", *m_enabled},   {"the heartbeat's restyle", *m_styleBegin},
        };
        for (std::size_t next = 1; next < std::size(moments); ++next) {
            const auto& [earlierName, earlier] = moments[next - 1];
            const auto& [laterName, later] = moments[next];
            if (later < earlier)
                throw std::runtime_error(std::string("the tick's grid work came in another order than the clock "
                                                     "reads it: ") +
                                         laterName + " came before " + earlierName);
        }
        return {millisecondsBetween(m_start, *m_disabled), millisecondsBetween(*m_resetBegin, *m_resetEnd),
                millisecondsBetween(*m_enabling, end)};
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) && !m_styleBegin)
            m_styleBegin = Clock::now();
        if (event->type() == QEvent::EnabledChange && m_grid->isEnabled()) {
            if (!m_enabling && m_disabled)
                m_enabling = Clock::now();
            if (watched == m_grid)
                m_enabled = Clock::now();
        } else if (event->type() == QEvent::EnabledChange && watched == m_grid) {
            m_disabled = Clock::now();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_grid;
    const QList<QWidget*> m_parts;
    Clock::time_point m_start;
    std::optional<Clock::time_point> m_disabled;
    std::optional<Clock::time_point> m_resetBegin;
    std::optional<Clock::time_point> m_resetEnd;
    std::optional<Clock::time_point> m_enabling;
    std::optional<Clock::time_point> m_enabled;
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
