/*
 * Draws a narrow vertical header whose sections can be dragged to another height but not clicked.
 */
#include "app/RowSizeHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace quillon {

TRowSizeHeader::TRowSizeHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize TRowSizeHeader::sizeHint() const {
    // Wide enough to take hold of a border, no wider.
    return {fontMetrics().averageCharWidth(), QHeaderView::sizeHint().height()};
}

void TRowSizeHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The base class would put in the row's label; here the option's text stays empty, so the
    // style has none to draw.
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = rect;
    option.section = logicalIndex;
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
}

} // namespace quillon
