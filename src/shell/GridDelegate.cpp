#include "GridDelegate.h"

#include <QPainter>

namespace {

// The same inner margin the style leaves around an item's text.
constexpr int margin = 3;

} // namespace

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    // The grid's palette decides whether a selection shows (only while the grid has the keyboard focus).
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));

    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment flags = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::AlignLeft;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(option.rect);
    painter->drawText(option.rect.adjusted(margin, 0, -margin, 0), int(flags | Qt::AlignVCenter),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}
