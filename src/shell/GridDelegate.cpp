#include "GridDelegate.h"

#include <QPainter>

namespace {

// The same inner margin the style leaves around an item's text.
constexpr int margin = 3;
// Table numbers are as many as the tables; past this the cache starts over rather than grow with them.
constexpr qsizetype maxShaped = 4096;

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

    const QStaticText& text = shaped(index.data(Qt::DisplayRole).toString(), option.font);
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment flags = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : Qt::AlignLeft;
    const QRect inner = option.rect.adjusted(margin, 0, -margin, 0);
    const QSizeF size = text.size();
    const qreal x = (flags & Qt::AlignRight) ? inner.right() + 1 - size.width() : inner.left();
    const qreal y = inner.top() + (inner.height() - size.height()) / 2;

    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(option.rect);
    painter->drawStaticText(QPointF(x, y), text);
    painter->restore();
}

const QStaticText& GridDelegate::shaped(const QString& text, const QFont& font) const
{
    if (font != m_font || m_shaped.size() >= maxShaped) {
        m_shaped.clear();
        m_font = font;
    }
    auto found = m_shaped.find(text);
    if (found == m_shaped.end()) {
        QStaticText staticText(text);
        staticText.setTextFormat(Qt::PlainText);
        staticText.setPerformanceHint(QStaticText::AggressiveCaching);
        staticText.prepare(QTransform(), font);
        found = m_shaped.insert(text, staticText);
    }
    return *found;
}
