#include "core/audio/FrameClock.h"

#include <algorithm>

namespace quillon {

std::int64_t TFrameClock::FrameStart(std::int64_t n) const {
    return n * FrameLength * 1000 / PerSecond;
}

std::int64_t TFrameClock::FrameAt(std::int64_t ms) const {
    if (ms < 0) return 0;
    // The largest n with n * FrameLength * 1000 / PerSecond < ms + 1.
    return ((ms + 1) * PerSecond - 1) / (FrameLength * 1000);
}

std::int64_t TFrameClock::Step(std::int64_t ms, std::int64_t frames) const {
    std::int64_t n = FrameAt(ms);
    if (frames < 0 && FrameStart(n) < ms) ++n; // the own start counts as the first step back
    return FrameStart(std::max<std::int64_t>(0, n + frames));
}

} // namespace quillon
