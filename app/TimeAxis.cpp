#include "app/TimeAxis.h"

#include <algorithm>
#include <cmath>

namespace quillon {

double TTimeAxis::MsPerPixel() const {
    return Width > 0 ? static_cast<double>(ToMs - FromMs) / Width : 0.0;
}

double TTimeAxis::X(std::int64_t ms) const {
    if (ToMs <= FromMs) return 0.0;
    return static_cast<double>(ms - FromMs) * Width / static_cast<double>(ToMs - FromMs);
}

std::int64_t TTimeAxis::Ms(double x) const {
    // Rounded down as the columns are: a pixel's time lies in its own column.
    const double ms = static_cast<double>(FromMs) + std::floor(x * MsPerPixel());
    return std::clamp(static_cast<std::int64_t>(ms), FromMs, std::max(FromMs, ToMs));
}

std::int64_t TTimeAxis::ColumnStartMs(int column) const {
    if (Width <= 0) return FromMs;
    // Whole numbers: the columns meet without a gap or an overlap.
    return FromMs + (ToMs - FromMs) * column / Width;
}

std::int64_t NearestFrameStart(const TLevelTable& levels, std::int64_t ms) {
    if (levels.Size() == 0) return ms;
    const std::size_t frame = levels.FrameAt(ms);
    const std::int64_t start = levels.StartMs(frame);
    // After the last frame's start, the recording's end is the next place.
    const std::int64_t next =
        frame + 1 < levels.Size() ? levels.StartMs(frame + 1) : levels.EndMs();
    if (ms <= start || next <= start) return start;
    return next - ms < ms - start ? next : start;
}

} // namespace quillon
