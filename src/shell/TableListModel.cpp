/*
 * Feeds the grid the table list. A fixed per-column layout gives each column its title, pixel
 * width and alignments, and cellText turns a stored row into a cell's text. setRows swaps the
 * whole copy in one model reset, and data, headerData and flags answer the view from that copy and
 * the layout alone.
 */
#include "TableListModel.h"

namespace {

struct ColumnLayout
{
    const char* title; // the table list's column, which the grid shows as it is named
    int width;
    Qt::Alignment titleAlignment;
    Qt::Alignment valueAlignment;
};

// Indexed by Column, so the entries must stay in the enum's order.
constexpr ColumnLayout layout[TableListModel::ColumnCount] = {
    {"mesa", 64, Qt::AlignLeft, Qt::AlignRight},
    {"status", 105, Qt::AlignLeft, Qt::AlignLeft},
    {"qtdea", 152, Qt::AlignRight, Qt::AlignRight},
    {"qtdex", 175, Qt::AlignRight, Qt::AlignRight},
};

QString cellText(const TableRow& row, int column)
{
    switch (column) {
    case TableListModel::Mesa:
        // A row without a mesa shows an empty cell, not 0.
        return row.mesa ? QString::number(*row.mesa) : QString();
    case TableListModel::Status:
        return row.status;
    case TableListModel::Qtdea:
        return QString::number(row.countA);
    case TableListModel::Qtdex:
        return QString::number(row.countX);
    }
    return {};
}

} // namespace

TableListModel::TableListModel(QObject* parent) : QAbstractTableModel(parent) {}

int TableListModel::columnWidth(Column column)
{
    return layout[column].width;
}

void TableListModel::setRows(const QList<TableRow>& rows)
{
    // Only the empty-to-empty case skips the reset; any other list, even an identical one, resets
    // the view.
    if (rows.isEmpty() && m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int TableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TableListModel::data(const QModelIndex& index, int role) const
{
    // This rejects foreign, child and out-of-range indexes, so the row and column lookups below
    // stay in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(m_rows[index.row()], index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(layout[index.column()].valueAlignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and unknown sections keep the base class's answer, such as row numbers.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(layout[section].title);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(layout[section].titleAlignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TableListModel::flags(const QModelIndex& index) const
{
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
