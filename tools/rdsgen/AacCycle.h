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

} // namespace quillon::rdsgen::detail
