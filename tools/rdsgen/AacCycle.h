// A short stretch of AAC audio (libavcodec's encoder) that loops seamlessly: the raw data blocks
// of one period of the synthetic music, reused for recordings of any length.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <vector>

namespace quillon::rdsgen::detail {

struct TAacCycle {
    std::vector<std::vector<std::uint8_t>> Blocks; // raw_data_block of each frame, byte-aligned
    int ObjectType = 2;                            // 1 Main, 2 LC, 4 LTP
    int SampleRateIndex = 3;
    int Channels = 2;

    std::size_t Size() const { return Blocks.size(); }
};

// The cycle for these options (sample rate, bit rate, mono, AacProfile), encoded on first use
// and cached. Throws std::runtime_error when libavcodec rejects the options.
const TAacCycle& AacCycle(const TAudioOptions& options);

// The same music 60 dB down: the near-silence between two songs.
const TAacCycle& AacQuietCycle(const TAudioOptions& options);

// The cycle for the frame that starts at this nominal play time: quiet inside one of the
// program's silences (when there is a quiet cycle).
inline const TAacCycle& AacCycleAt(const TAacCycle& music, const TAacCycle* quiet,
                                   const TProgram& program, std::int64_t playMs) {
    return quiet && InSilence(program.Silences, program.LoopMs, playMs) ? *quiet : music;
}

} // namespace quillon::rdsgen::detail
