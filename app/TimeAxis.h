// Play time across the pixels of a picture and back, and a time snapped to the nearest start
// of an audio frame: what the views of the page "Schnitt" draw and pick with.
#pragma once

#include "core/audio/LevelTable.h"

#include <cstdint>

namespace quillon {

// The play times [FromMs, ToMs] laid across Width pixels: x = 0 is FromMs, x = Width is ToMs;
// pixel column c covers the times [ColumnStartMs(c), ColumnStartMs(c + 1)).
struct TTimeAxis {
    std::int64_t FromMs = 0;
    std::int64_t ToMs = 0;
    int Width = 0;

    // The x of a play time, outside 0..Width for times outside the axis.
    double X(std::int64_t ms) const;
    // The play time at x, kept within [FromMs, ToMs].
    std::int64_t Ms(double x) const;
    // The first play time of pixel column c (0 <= c <= Width).
    std::int64_t ColumnStartMs(int column) const;
    // Play time per pixel.
    double MsPerPixel() const;
};

// The frame start nearest to ms, or the recording's end (the earlier of two as near); ms
// itself in an empty table.
std::int64_t NearestFrameStart(const TLevelTable& levels, std::int64_t ms);

} // namespace quillon
