// Walks arbitrary bytes as one AAC raw data block, as ADTS frames and as LOAS frames (LATM),
// each frame copied into a buffer of its own size so that any read past it is caught.
#include "core/AdtsLatm.h"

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
            if (mode == 1)
                WalkAdtsFrame(frame.data(), header, dse);
            else
                latm.ReadFrame(frame.data(), frame.size(), dse);
            pos += length;
        }
    }
    if (dse.size() > size) std::abort();
    return 0;
}
