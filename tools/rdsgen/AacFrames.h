// AAC frames with RDS: a data stream element (DSE) holding the RDS bytes is put into each raw
// data block, which then travels in an ADTS frame or a LOAS/LATM frame.
#pragma once

#include "tools/rdsgen/AacCycle.h"

#include <cstdint>
#include <vector>

namespace quillon::rdsgen::detail {

// Writes bits most significant first; also builds hand-made AAC elements in tests.
class TBitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        acc_ = (acc_ << bits) | (value & ((std::uint64_t{1} << bits) - 1));
        pending_ += bits;
        for (; pending_ >= 8; pending_ -= 8)
            bytes_.push_back(static_cast<std::uint8_t>(acc_ >> (pending_ - 8)));
    }
    // Bits [0, bits) of a byte string.
    void Copy(const std::vector<std::uint8_t>& from, std::size_t bits) {
        std::size_t i = 0;
        for (; (i + 1) * 8 <= bits; ++i) Put(from[i], 8);
        const int rest = static_cast<int>(bits - i * 8);
        if (rest > 0) Put(static_cast<std::uint32_t>(from[i] >> (8 - rest)), rest);
    }
    // Zero bits up to the next byte boundary.
    void Align() {
        if (pending_ > 0) Put(0, 8 - pending_);
    }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t acc_ = 0;
    int pending_ = 0;
};

// The block with a DSE holding `data` (at most 510 bytes): right before its ID_END, which is
// the last three bits before the byte alignment (so the block's last set bit ends it), or as
// its first element. With `fill`, a FIL element of fill bytes follows the DSE.
std::vector<std::uint8_t> BlockWithDse(const std::vector<std::uint8_t>& block,
                                       const std::vector<std::uint8_t>& data, bool first,
                                       bool fill);

// Sets the reserved bit of the first channel element's ics_info, so that no reader can walk the
// block; the element must be the block's first (as the encoder writes it).
void DamageBlock(std::vector<std::uint8_t>& block);

// The raw data block of frame `index` of a stream: the cycle's block, damaged when asked, with a
// DSE holding `rds` when there is any.
std::vector<std::uint8_t> AacBlock(const TAacCycle& cycle, const TAudioOptions& options,
                                   std::int64_t index, const std::vector<std::uint8_t>& rds,
                                   bool damaged);

// Nominal start of AAC frame `index` in whole ms.
inline std::int64_t AacFrameStartMs(std::int64_t index, int sampleRate) {
    return index * 1024 * 1000 / sampleRate;
}

// An ADTS frame: the 7-byte header (MPEG-4, no CRC) and the block.
std::vector<std::uint8_t> AdtsFrame(const TAacCycle& cycle, const std::vector<std::uint8_t>& block);

// LOAS frames of one stream: sync, length and an AudioMuxElement with one subframe; the
// StreamMuxConfig (audioMuxVersion 0 or 1) travels in the first frame and every
// `configInterval`-th frame after it.
class TLoasWriter {
public:
    TLoasWriter(int audioMuxVersion, int configInterval)
        : version_(audioMuxVersion), interval_(configInterval) {}
    std::vector<std::uint8_t> Frame(const TAacCycle& cycle, const std::vector<std::uint8_t>& block);

private:
    int version_;
    int interval_;
    std::int64_t count_ = 0;
};

} // namespace quillon::rdsgen::detail
