#include "core/FrameLoudness.h"

#include "core/BitReader.h"
#include "core/MpegAudioHeader.h"

#include <array>
#include <cmath>

namespace quillon {

namespace {

// Bits of the bit allocation per subband for the four MPEG-1 Layer II allocation tables
// (ISO 11172-3 tables B.2a to B.2d); the table's length is its number of coded subbands.
struct TAllocTable {
    int Subbands;
    std::array<std::uint8_t, 30> Bits;
};
constexpr TAllocTable kTableA = {
    27, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2}};
constexpr TAllocTable kTableB = {
    30, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2}};
constexpr TAllocTable kTableC = {8, {4, 4, 3, 3, 3, 3, 3, 3}};
constexpr TAllocTable kTableD = {12, {4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};

// The table chosen by sampling rate and bit rate per channel.
const TAllocTable& AllocTable(int sampleRate, int bitratePerChannel) {
    if ((sampleRate == 48000 && bitratePerChannel >= 56) ||
        (bitratePerChannel >= 56 && bitratePerChannel <= 80))
        return kTableA;
    if (sampleRate != 48000 && bitratePerChannel >= 96) return kTableB;
    if (sampleRate != 32000) return kTableC;
    return kTableD;
}

// Squares of the 63 scale factors 2^(1 - i/3).
const std::array<double, 64> kScaleSquares = [] {
    std::array<double, 64> s{};
    for (int i = 0; i < 63; ++i) s[static_cast<std::size_t>(i)] = std::pow(2.0, 2.0 - i * 2.0 / 3);
    return s;
}();

} // namespace

double Layer2FrameEnergy(const std::uint8_t* frame, int length) {
    TMpegAudioHeader header;
    if (length < 4 || !ReadMpegAudioHeader(frame, header) || length < header.FrameLength) return -1;
    const int channels = header.Channels;
    const TAllocTable& table = AllocTable(header.SampleRate, header.Bitrate / channels);
    const int subbands = table.Subbands;
    // Joint stereo codes the subbands from the bound on with one allocation for both channels.
    int bound = subbands;
    if (header.Mode == 1) bound = std::min(subbands, 4 * (((frame[3] >> 4) & 3) + 1));

    TBitReader bits(frame, static_cast<std::size_t>(header.FrameLength));
    bits.Skip(32);                          // the header
    if ((frame[1] & 1) == 0) bits.Read(16); // CRC
    std::array<std::array<std::uint8_t, 32>, 2> alloc{};
    for (int sb = 0; sb < subbands; ++sb) {
        const int n = table.Bits[static_cast<std::size_t>(sb)];
        for (int ch = 0; ch < channels; ++ch) {
            if (sb < bound || ch == 0)
                alloc[ch][sb] = static_cast<std::uint8_t>(bits.Read(n));
            else
                alloc[ch][sb] = alloc[0][sb];
        }
    }
    std::array<std::array<std::uint8_t, 32>, 2> scfsi{};
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc[ch][sb]) scfsi[ch][sb] = static_cast<std::uint8_t>(bits.Read(2));
    double energy = 0;
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (!alloc[ch][sb]) continue;
            // Scale factor selection: 0 three factors, 1 and 3 two (one shared), 2 one for all.
            switch (scfsi[ch][sb]) {
            case 0:
                for (int part = 0; part < 3; ++part) energy += kScaleSquares[bits.Read(6)];
                break;
            case 1:
                energy += 2 * kScaleSquares[bits.Read(6)];
                energy += kScaleSquares[bits.Read(6)];
                break;
            case 2:
                energy += 3 * kScaleSquares[bits.Read(6)];
                break;
            default:
                energy += kScaleSquares[bits.Read(6)];
                energy += 2 * kScaleSquares[bits.Read(6)];
                break;
            }
        }
    }
    return bits.Overrun() ? -1 : energy;
}

} // namespace quillon
