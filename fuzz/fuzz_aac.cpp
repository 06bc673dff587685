// Walks arbitrary bytes as one AAC raw data block, as ADTS frames and as LOAS frames (LATM),
// each frame copied into a buffer of its own size so that any read past it is caught. The walk
// that measures the loudness must walk as the plain one does; LATM blocks rewrapped into ADTS
// must be ADTS frames.
#include "core/aac/AdtsLatm.h"
#include "core/audio/FrameLoudness.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int mode = data[0] % 3;
    const TAacConfig config{1 + (data[1] & 3), (data[1] >> 2) % 13};
    data += 2;
    size -= 2;
    std::vector<std::uint8_t> dse;
    if (mode == 0) {
        const std::vector<std::uint8_t> block(data, data + size);
        TBitReader reader(block.data(), block.size());
        const bool walked = WalkRawDataBlock(reader, config, dse);
        if (!walked && !dse.empty()) std::abort();
        if (walked && (reader.Overrun() || reader.Position() % 8 != 0)) std::abort();
        TBitReader measured(block.data(), block.size());
        std::vector<std::uint8_t> dse2;
        double energy = 0;
        if (WalkRawDataBlock(measured, config, dse2, &energy) != walked || dse2 != dse ||
            measured.Position() != reader.Position() || !(energy >= 0) || std::isinf(energy))
            std::abort();
    } else {
        TLatmReader latm;
        std::size_t pos = 0;
        while (pos + 7 <= size) {
            TAdtsHeader header;
            std::size_t length = 0;
            if (mode == 1 && ReadAdtsHeader(data + pos, header))
                length = static_cast<std::size_t>(header.FrameLength);
            else if (mode == 2)
                length = static_cast<std::size_t>(LoasFrameLength(data + pos));
            if (length == 0 || pos + length > size) {
                ++pos;
                continue;
            }
            const std::vector<std::uint8_t> frame(data + pos, data + pos + length);
            if (mode == 1) {
                WalkAdtsFrame(frame.data(), header, dse);
                AacFrameEnergy(frame.data(), static_cast<int>(frame.size()));
            } else {
                std::vector<std::uint8_t> adts;
                latm.ReadFrame(frame.data(), frame.size(), dse, &adts);
                for (std::size_t at = 0; at < adts.size();) {
                    TAdtsHeader h;
                    if (adts.size() - at < 7 || !ReadAdtsHeader(&adts[at], h) ||
                        static_cast<std::size_t>(h.FrameLength) > adts.size() - at)
                        std::abort();
                    const std::vector<std::uint8_t> one(adts.begin() + static_cast<long>(at),
                                                        adts.begin() + static_cast<long>(at) +
                                                            h.FrameLength);
                    AacFrameEnergy(one.data(), h.FrameLength);
                    at += static_cast<std::size_t>(h.FrameLength);
                }
            }
            pos += length;
        }
    }
    if (dse.size() > size) std::abort();
    return 0;
}
