#pragma once

#include "monitor/TickResult.h"

#include <QAbstractTableModel>
#include <QList>

// The grid's rows: the table list as the last tick read it, four read-only columns, one row per table. It holds
// its own copy, so nothing it shows changes under the grid between two ticks; each new list is one reset.
class TableListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Mesa,
        Status,
        Qtdea,
        Qtdex,
        ColumnCount
    };

    explicit TableListModel(QObject* parent = nullptr);

    // The column's width in the grid, in pixels at 96 dpi.
    static int columnWidth(Column column);

    // Shows these rows instead; an empty grid that stays empty is left as it is, selection and all.
    void setRows(const QList<TableRow>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<TableRow> m_rows;
};
