#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints the grid's cells as plain text in the cell's alignment. The style's own item painting lays out, shapes
// and elides every cell's text on every repaint, which cost more than the rest of a tick's work on the client;
// the grid's cells are short numbers and letters, so each distinct text is shaped once and kept.
class GridDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& shaped(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> m_shaped;
    mutable QFont m_font;
};
