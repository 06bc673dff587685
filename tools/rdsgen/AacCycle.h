// A short stretch of AAC audio (libavcodec's encoder) that loops seamlessly: the raw data blocks
// of one period of the synthetic music, reused for recordings of any length.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <vector>

namespace quillon::rdsgen::detail {

struct AacCycle {
    std::vector<std::vector<std::uint8_t>> blocks; // raw_data_block of each frame, byte-aligned
    int objectType = 2;                            // 1 Main, 2 LC, 4 LTP
    int sampleRateIndex = 3;
    int channels = 2;

    std::size_t size() const { return blocks.size(); }
};

// The cycle for these options (sample rate, bit rate, mono, aacProfile), encoded on first use
// and cached. Throws std::runtime_error when libavcodec rejects the options.
const AacCycle& aacCycle(const AudioOptions& options);

// The same music 60 dB down: the near-silence between two songs.
const AacCycle& aacQuietCycle(const AudioOptions& options);

// The cycle for the frame that starts at this nominal play time: quiet inside one of the
// program's silences (when there is a quiet cycle).
inline const AacCycle& aacCycleAt(const AacCycle& music, const AacCycle* quiet,
                                  const Program& program, std::int64_t playMs) {
    return quiet && inSilence(program.silences, program.loopMs, playMs) ? *quiet : music;
}

} // namespace quillon::rdsgen::detail
