// The loudness of a recording as a picture: the quietest and loudest frame of each pixel
// column, and the range of levels that the height of a picture spans.
#pragma once

#include "app/TimeAxis.h"
#include "core/audio/LevelTable.h"

#include <vector>

class QColor;
class QPainter;
class QRect;

namespace quillon {

// The levels of the frames that play within one pixel column; Empty where none does.
struct TColumnLevel {
    float MinDb = 0;
    float MaxDb = 0;
    bool Empty = true;
};

// One entry per pixel column of the axis: every frame counts in the columns it plays in, so
// a frame wider than a column fills each of them and a narrow one is not lost.
std::vector<TColumnLevel> ColumnLevels(const TLevelTable& levels, const TTimeAxis& axis);

// The levels from BottomDb (no height) to TopDb (the full height).
struct TLevelRange {
    float BottomDb = -60;
    float TopDb = 0;

    // 0 at BottomDb and below, 1 at TopDb and above.
    double Height(float db) const;
};

// The range that pictures of the columns' frames share: from the loudest frame down by
// kShownDb. Columns across a whole recording give the range of the recording.
constexpr float kShownDb = 60;
TLevelRange LevelRangeOf(const std::vector<TColumnLevel>& columns);

// Draws the columns into `area` (one pixel column each), mirrored about its middle: the
// loudest frame of a column in `loud`, the quietest over it in `quiet`.
void PaintLevelColumns(QPainter& painter, const QRect& area,
                       const std::vector<TColumnLevel>& columns, const TLevelRange& range,
                       const QColor& loud, const QColor& quiet);

// Writes into the middle of `area` that the loudness is being measured, and how far.
void PaintMeasuring(QPainter& painter, const QRect& area, int percent, const QColor& text);

} // namespace quillon
