// Frame start times: a time field stepped by frames lands on the starts the cut counts.
#include "core/audio/FrameClock.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Starts are counted from 0 and rounded down to whole milliseconds, so rounding never adds up: at
// 48 kHz frame 3 starts at 3 * 1024 / 48 = 64, where three steps of 21 would give 63.
TEST(FrameClock, StepsLandOnFrameStarts) {
    const TFrameClock aac48{1024, 48000}; // starts 0, 21, 42, 64, 85, 106, 128 ...
    const TFrameClock aac44{1024, 44100}; // starts 0, 23, 46, 69, 92 ...
    // Units per frame and units per second: 24 / 1000 s is exactly 24 ms, so nothing is rounded
    // here.
    const TFrameClock mp2{24, 1000};      // starts 0, 24, 48 ...
    const struct {
        const char* what;
        TFrameClock clock;
        // Times are in milliseconds, and a negative count steps back. From inside a frame, the
        // first step back reaches that frame's own start: 50 lies between 42 and 64, so -1 gives
        // 42 and -2 gives 21.
        std::int64_t from, frames, to;
    } cases[] = {
        {"AAC 48 kHz, one frame from 0", aac48, 0, 1, 21},
        {"AAC 48 kHz, from a start", aac48, 42, 1, 64},
        {"AAC 48 kHz, back from a start", aac48, 64, -1, 42},
        {"AAC 48 kHz, from inside a frame", aac48, 50, 1, 64},
        {"AAC 48 kHz, back from inside a frame", aac48, 50, -1, 42},
        {"AAC 48 kHz, two back from inside a frame", aac48, 50, -2, 21},
        {"AAC 48 kHz, 375 frames are 8 s", aac48, 0, 375, 8000},
        {"AAC 48 kHz, 376 frames", aac48, 0, 376, 8021},
        {"AAC 48 kHz, three hours", aac48, 0, 506250, 10800000},
        {"AAC 48 kHz, back from three hours", aac48, 10800000, -1, 10799978},
        {"AAC 48 kHz, not before 0", aac48, 10, -3, 0},
        {"AAC 44.1 kHz, one frame", aac44, 0, 1, 23},
        {"AAC 44.1 kHz, from inside a frame", aac44, 45, 1, 46},
        {"AAC 44.1 kHz, 441 frames", aac44, 0, 441, 10240},
        {"MP2, one frame", mp2, 0, 1, 24},
        {"MP2, from inside a frame", mp2, 30, 1, 48},
        {"MP2, back from inside a frame", mp2, 30, -1, 24},
    };
    for (const auto& c : cases) EXPECT_EQ(c.clock.Step(c.from, c.frames), c.to) << c.what;
}

} // namespace
} // namespace quillon
