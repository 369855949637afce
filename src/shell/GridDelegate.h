#pragma once

#include <QStyledItemDelegate>

// Paints the grid's cells as plain text in the cell's alignment, with the selection's colours only where the
// grid's palette shows a selection (only while the grid has the keyboard focus).
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
