#pragma once

#include <QAbstractTableModel>

class Query;

// The grid's view of the table list query: four read-only columns, one row per table. Whenever the query opens
// or closes the model shows it anew with one reset. While the refresh is suspended (this nests) the model keeps
// showing what it had and ignores the query, so a tick that reads and walks thousands of rows resets the grid
// once, after the walk, and never repaints it row by row.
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

    explicit TableListModel(const Query& query, QObject* parent = nullptr);
    ~TableListModel() override;

    // The column's width in the grid, in pixels at 96 dpi.
    static int columnWidth(Column column);

    void suspendRefresh();
    void resumeRefresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The grid takes user input only while the refresh is not suspended.
    void refreshSuspendedChanged(bool suspended);

private:
    void queryChanged();
    void reset();

    const Query& m_query;
    int m_suspended = 0;
    bool m_stale = false;
    int m_rows = 0;
    int m_fields[ColumnCount] = {-1, -1, -1, -1};
};
