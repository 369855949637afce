#include "TableListModel.h"

#include "db/Query.h"

namespace {

struct ColumnLayout
{
    const char* field;
    int width;
    Qt::Alignment titleAlignment;
    Qt::Alignment valueAlignment;
};

constexpr ColumnLayout layout[TableListModel::ColumnCount] = {
    {"mesa", 64, Qt::AlignLeft, Qt::AlignRight},
    {"status", 105, Qt::AlignLeft, Qt::AlignLeft},
    {"qtdea", 152, Qt::AlignRight, Qt::AlignRight},
    {"qtdex", 175, Qt::AlignRight, Qt::AlignRight},
};

} // namespace

TableListModel::TableListModel(const Query& query, QObject* parent) : QAbstractTableModel(parent), m_query(query)
{
    m_query.setStateObserver([this] { queryChanged(); });
    reset();
}

TableListModel::~TableListModel()
{
    m_query.setStateObserver({});
}

int TableListModel::columnWidth(Column column)
{
    return layout[column].width;
}

void TableListModel::suspendRefresh()
{
    if (m_suspended++ == 0)
        emit refreshSuspendedChanged(true);
}

void TableListModel::resumeRefresh()
{
    if (m_suspended == 0 || --m_suspended > 0)
        return;
    if (m_stale)
        reset();
    emit refreshSuspendedChanged(false);
}

void TableListModel::queryChanged()
{
    if (m_suspended > 0)
        m_stale = true;
    else
        reset();
}

void TableListModel::reset()
{
    beginResetModel();
    m_stale = false;
    m_rows = m_query.rowCount();
    for (int column = 0; column < ColumnCount; ++column)
        m_fields[column] = m_query.isOpen() ? m_query.fieldIndex(QString::fromLatin1(layout[column].field)) : -1;
    endResetModel();
}

int TableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TableListModel::data(const QModelIndex& index, int role) const
{
    // Between a change of the query and the reset that follows it, the rows may already be gone.
    if (!index.isValid() || m_stale || index.row() >= m_query.rowCount())
        return {};
    const int field = m_fields[index.column()];
    if (field < 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_query.text(index.row(), field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(layout[index.column()].valueAlignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(layout[section].field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(layout[section].titleAlignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags TableListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
