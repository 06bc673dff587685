/*
 * Reduces the frames of a level table to a quietest and loudest level per pixel column and paints
 * them as bars mirrored about a middle line. The columns from ColumnLevels give LevelRangeOf its
 * range, and PaintLevelColumns takes both, with TLevelRange::Height turning decibels into a share
 * of the height. Nothing is kept between calls, so a caller can hold on to columns and range and
 * paint from them repeatedly.
 */
#include "app/LevelColumns.h"

#include <QColor>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quillon {

std::vector<TColumnLevel> ColumnLevels(const TLevelTable& levels, const TTimeAxis& axis) {
    std::vector<TColumnLevel> columns(static_cast<std::size_t>(std::max(axis.Width, 0)));
    if (levels.Size() == 0) return columns;
    const std::int64_t firstMs = levels.StartMs(0);
    const std::int64_t endMs = levels.EndMs();
    for (int c = 0; c < axis.Width; ++c) {
        const std::int64_t from = axis.ColumnStartMs(c);
        // A column narrower than a millisecond still shows the frame playing at its start.
        const std::int64_t to = std::max(axis.ColumnStartMs(c + 1), from + 1);
        // Columns wholly before the first frame or after the last stay Empty. The column is half
        // open, so its last millisecond is to - 1: from 100 to 120 it takes the frames playing at
        // 100 through 119.
        if (to <= firstMs || from >= endMs) continue;
        const std::size_t last = levels.FrameAt(to - 1);
        TColumnLevel& column = columns[static_cast<std::size_t>(c)];
        std::tie(column.MinDb, column.MaxDb) = levels.LevelRangeDb(levels.FrameAt(from), last);
        column.Empty = false;
    }
    return columns;
}

double TLevelRange::Height(float db) const {
    // Also keeps the division below from meeting a zero span.
    if (TopDb <= BottomDb) return 0.0;
    return std::clamp(static_cast<double>(db - BottomDb) / (TopDb - BottomDb), 0.0, 1.0);
}

TLevelRange LevelRangeOf(const std::vector<TColumnLevel>& columns) {
    float top = kLevelFloorDb;
    for (const TColumnLevel& column : columns)
        if (!column.Empty) top = std::max(top, column.MaxDb);
    // Silence throughout: a range above the floor, so that nothing rises.
    if (top <= kLevelFloorDb) top = kLevelFloorDb + kShownDb;
    // A loudest frame of -12 dB gives the range -72 to -12.
    return {top - kShownDb, top};
}

void PaintLevelColumns(QPainter& painter, const QRect& area,
                       const std::vector<TColumnLevel>& columns, const TLevelRange& range,
                       const QColor& loud, const QColor& quiet) {
    const double middle = area.top() + area.height() / 2.0;
    const double half = area.height() / 2.0;
    // One rectangle per column and tone: a column always shows, if only as its middle line.
    const auto bar = [&](int x, double height) {
        // With an area 40 high from 0, a height of 0.5 reaches 10 pixels: the bar starts at 10 and
        // is 21 high, middle line included.
        const int reach = static_cast<int>(std::lround(height * half));
        return QRect(x, static_cast<int>(std::floor(middle)) - reach, 1, 2 * reach + 1);
    };
    // Surplus columns are dropped; missing ones leave the right of the area unpainted.
    const int count = std::min<int>(static_cast<int>(columns.size()), area.width());
    QVector<QRect> loudBars, quietBars;
    loudBars.reserve(count);
    quietBars.reserve(count);
    for (int c = 0; c < count; ++c) {
        const TColumnLevel& column = columns[static_cast<std::size_t>(c)];
        if (column.Empty) continue;
        loudBars.append(bar(area.left() + c, range.Height(column.MaxDb)));
        quietBars.append(bar(area.left() + c, range.Height(column.MinDb)));
    }
    painter.save();
    // A pen would outline the bars and make them wider than their column.
    painter.setPen(Qt::NoPen);
    painter.setBrush(loud);
    painter.drawRects(loudBars);
    painter.setBrush(quiet);
    painter.drawRects(quietBars);
    painter.restore();
}

void PaintMeasuring(QPainter& painter, const QRect& area, int percent, const QColor& text) {
    painter.save();
    painter.setPen(text);
    painter.drawText(area, Qt::AlignCenter,
                     QStringLiteral("Lautstärke wird gemessen … %1 %").arg(percent));
    painter.restore();
}

} // namespace quillon
