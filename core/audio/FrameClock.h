// The start times of a recording's audio frames, as the scan and the cut count them, so that
// a time field steps from one frame start to the next.
#pragma once

#include <cstdint>

namespace quillon {

// Frame n starts at n * FrameLength * 1000 / PerSecond ms, rounded down: AAC counts whole
// samples (1024 per frame at the sampling rate), MPEG audio whole milliseconds per frame
// (PerSecond 1000).
struct TFrameClock {
    std::int64_t FrameLength = 24; // in units of 1 / PerSecond s
    std::int64_t PerSecond = 1000;

    // The play time in ms at the start of frame n (n >= 0).
    std::int64_t FrameStart(std::int64_t n) const;
    // The frame that holds the play time ms: the last one that starts at or before it.
    std::int64_t FrameAt(std::int64_t ms) const;
    // The frame start `frames` frames away from ms: from inside a frame, one step forward lands
    // on the next frame's start and one step back on its own start. Never before 0.
    std::int64_t Step(std::int64_t ms, std::int64_t frames) const;

    bool operator==(const TFrameClock&) const = default;
};

} // namespace quillon
