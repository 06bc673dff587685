/*
 * Turns the cached raw data blocks into frames ready to be written. AacBlock picks the block for a
 * frame index, damages it if asked and has the RDS bytes inserted as a DSE; AdtsFrame or
 * TLoasWriter::Frame then wraps the result. Elements are not byte-aligned, so insertion rebuilds
 * the block bit by bit through TBitWriter. The wrappers take object type, rate index and channel
 * count from the cycle, so they must be given the one the block came from. Only TLoasWriter keeps
 * state between frames: a counter that decides when the configuration is sent.
 */
#include "tools/rdsgen/AacFrames.h"

#include <stdexcept>

namespace quillon::rdsgen::detail {
namespace {

constexpr unsigned kIdDse = 4, kIdFil = 6, kIdEnd = 7;

// Bits up to and including ID_END: the block's last set bit ends it.
std::size_t EndOfIdEnd(const std::vector<std::uint8_t>& block) {
    // ID_END is binary 111, so the last set bit of the block is its last bit and what follows is
    // padding. A block of 10 bytes ending in 0xE0 has five trailing zeros and ends at bit 80 - 5 =
    // 75.
    std::size_t i = block.size();
    while (i > 0 && block[i - 1] == 0) --i;
    if (i == 0) throw std::runtime_error("AAC block without ID_END");
    const std::uint8_t last = block[i - 1];
    int zeros = 0;
    while (!((last >> zeros) & 1)) ++zeros;
    const std::size_t end = i * 8 - static_cast<std::size_t>(zeros);
    if (end < 3) throw std::runtime_error("AAC block without ID_END");
    return end;
}

// The length is a count byte, followed by a second byte if the first is 255: 300 bytes are written
// as 255 and 45, and exactly 255 bytes as 255 and 0. Two such bytes reach no further than 510.
void PutDse(TBitWriter& w, const std::vector<std::uint8_t>& data) {
    if (data.size() > 510) throw std::runtime_error("a DSE holds at most 510 bytes");
    w.Put(kIdDse, 3);
    w.Put(0, 4); // element_instance_tag
    w.Put(0, 1); // data_byte_align_flag
    w.Put(static_cast<std::uint32_t>(std::min<std::size_t>(data.size(), 255)), 8);
    if (data.size() >= 255) w.Put(static_cast<std::uint32_t>(data.size() - 255), 8);
    for (std::uint8_t b : data) w.Put(b, 8);
}

// A FIL element of four bytes: EXT_FILL_DATA, a fill nibble and three fill bytes.
void PutFill(TBitWriter& w) {
    w.Put(kIdFil, 3);
    // Counts the bytes after this field: two nibbles and three fill bytes make 4 + 4 + 24 = 32
    // bits.
    w.Put(4, 4); // count
    w.Put(1, 4); // extension_type EXT_FILL_DATA
    w.Put(0, 4); // fill_nibble
    for (int i = 0; i < 3; ++i) w.Put(0xA5, 8);
}

} // namespace

std::vector<std::uint8_t> BlockWithDse(const std::vector<std::uint8_t>& block,
                                       const std::vector<std::uint8_t>& data, bool first,
                                       bool fill) {
    // Found before any writing, because both branches need it: the DSE goes in front of the whole
    // block including its ID_END, or the three bits of ID_END are left out, the DSE takes their
    // place and ID_END is written again behind it.
    const std::size_t end = EndOfIdEnd(block);
    TBitWriter w;
    if (first) {
        PutDse(w, data);
        if (fill) PutFill(w);
        w.Copy(block, end);
    } else {
        w.Copy(block, end - 3);
        PutDse(w, data);
        if (fill) PutFill(w);
        w.Put(kIdEnd, 3);
    }
    w.Align();
    return std::move(w.Bytes());
}

void DamageBlock(std::vector<std::uint8_t>& block) {
    // SCE: id 3, tag 4, global_gain 8, then ics_reserved_bit. CPE: id 3, tag 4, common_window 1,
    // then ics_info (common window) or global_gain 8 and ics_info.
    const unsigned id = block.at(0) >> 5;
    std::size_t bit;
    // Adding up the fields gives the bit: 3 + 4 + 8 = 15 for an SCE, the lowest bit of byte 1. For
    // a CPE, common_window is the lowest bit of byte 0; if set, ics_info starts at bit 8,
    // otherwise at 8 + 8 = 16.
    if (id == 0)
        bit = 15;
    else if (id == 1)
        bit = (block.at(0) & 1) ? 8 : 16;
    else
        throw std::runtime_error("AAC block does not start with a channel element");
    block.at(bit / 8) |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
}

std::vector<std::uint8_t> AacBlock(const TAacCycle& cycle, const TAudioOptions& options,
                                   std::int64_t index, const std::vector<std::uint8_t>& rds,
                                   bool damaged) {
    // A copy, since the cycle is shared through the cache and damage must not reach it. Indexes
    // past the end start over, which makes a recording of any length.
    std::vector<std::uint8_t> block = cycle.Blocks[static_cast<std::size_t>(index) % cycle.Size()];
    // Has to come before the DSE is inserted: with DseFirst the block would no longer start with
    // the channel element DamageBlock looks for.
    if (damaged) DamageBlock(block);
    if (rds.empty()) return block;
    return BlockWithDse(block, rds, options.DseFirst, options.FillAfterDse);
}

std::vector<std::uint8_t> AdtsFrame(const TAacCycle& cycle,
                                    const std::vector<std::uint8_t>& block) {
    // The length field counts the header too and has 13 bits, hence the limit of 8191.
    const std::size_t length = block.size() + 7;
    if (length > 8191) throw std::runtime_error("AAC frame too long for ADTS");
    TBitWriter w;
    w.Put(0xFFF, 12);
    w.Put(0, 1); // MPEG-4
    w.Put(0, 2); // layer
    w.Put(1, 1); // protection_absent
    // ADTS stores the object type less one in two bits: LC, type 2, is written as 1.
    w.Put(static_cast<std::uint32_t>(cycle.ObjectType - 1), 2);
    w.Put(static_cast<std::uint32_t>(cycle.SampleRateIndex), 4);
    w.Put(0, 1); // private_bit
    w.Put(static_cast<std::uint32_t>(cycle.Channels), 3);
    w.Put(0, 4); // original_copy, home, copyright_identification bit and start
    w.Put(static_cast<std::uint32_t>(length), 13);
    w.Put(0x7FF, 11); // buffer fullness: variable rate
    w.Put(0, 2);      // one raw data block
    w.Align();
    std::vector<std::uint8_t> frame = std::move(w.Bytes());
    frame.insert(frame.end(), block.begin(), block.end());
    return frame;
}

std::vector<std::uint8_t> TLoasWriter::Frame(const TAacCycle& cycle,
                                             const std::vector<std::uint8_t>& block) {
    TBitWriter w;
    // With an interval of 10, frames 0, 10 and 20 carry the configuration; the others tell the
    // reader to go on using the last one.
    const bool config = count_++ % interval_ == 0;
    w.Put(config ? 0 : 1, 1); // useSameStreamMux
    if (config) {
        w.Put(static_cast<std::uint32_t>(version_), 1); // audioMuxVersion
        if (version_ == 1) {
            w.Put(0, 1); // audioMuxVersionA
            w.Put(0, 2); // taraBufferFullness: one byte
            w.Put(0xFF, 8);
        }
        w.Put(1, 1); // allStreamsSameTimeFraming
        w.Put(0, 6); // numSubFrames - 1
        w.Put(0, 4); // numProgram - 1
        w.Put(0, 3); // numLayer - 1
        // AudioSpecificConfig: object type, rate, channels, GASpecificConfig (1024 samples,
        // no core coder, no extension); 16 bits, announced in bits for version 1.
        if (version_ == 1) {
            // The size is coded like the buffer fullness above: two bits with the number of bytes
            // less one, then the value. It is 16 because the fields below take 5 + 4 + 4 + 3 bits.
            w.Put(0, 2);
            w.Put(16, 8);
        }
        w.Put(static_cast<std::uint32_t>(cycle.ObjectType), 5);
        w.Put(static_cast<std::uint32_t>(cycle.SampleRateIndex), 4);
        w.Put(static_cast<std::uint32_t>(cycle.Channels), 4);
        w.Put(0, 3);
        w.Put(0, 3);    // frameLengthType 0
        w.Put(0xFF, 8); // latmBufferFullness
        w.Put(0, 1);    // otherDataPresent
        w.Put(0, 1);    // crcCheckPresent
    }
    std::size_t n = block.size();
    // Each 255 means that another byte follows, so the last byte must be below 255: 600 is written
    // as 255, 255, 90, and 255 as 255, 0.
    for (; n >= 255; n -= 255) w.Put(255, 8); // PayloadLengthInfo
    w.Put(static_cast<std::uint32_t>(n), 8);
    for (std::uint8_t b : block) w.Put(b, 8); // PayloadMux
    w.Align();
    const std::vector<std::uint8_t>& element = w.Bytes();
    if (element.size() > 8191) throw std::runtime_error("AAC frame too long for LOAS");
    // An 11-bit sync word and a 13-bit length that leaves out these three bytes: an element of 300
    // bytes gives 0x56 0xE1 0x2C.
    std::vector<std::uint8_t> out = {0x56, static_cast<std::uint8_t>(0xE0 | (element.size() >> 8)),
                                     static_cast<std::uint8_t>(element.size() & 0xFF)};
    out.insert(out.end(), element.begin(), element.end());
    return out;
}

} // namespace quillon::rdsgen::detail
