#include "core/audio/FrameLoudness.h"

#include "core/aac/AdtsLatm.h"
#include "core/audio/MpegAudioHeader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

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

// Squares of the 63 scale factors 2^(1 - i/3); the forbidden index 63 counts as silence.
const std::array<double, 64> kScaleSquares = [] {
    std::array<double, 64> s{};
    for (int i = 0; i < 63; ++i) s[static_cast<std::size_t>(i)] = std::pow(2.0, 2.0 - i * 2.0 / 3);
    return s;
}();

// The side information (allocation, selection and scale factors: at most 30 subbands of two
// channels, 4 + 2 + 18 bits each, behind header and CRC) lies in the first 192 bytes.
constexpr std::size_t kSideBytes = 192;

// Bit fields of the side information, read from a copy with zeros behind the frame's end so
// that every read is a plain 64-bit load.
class TSideReader {
public:
    TSideReader(const std::uint8_t* frame, std::size_t length)
        : Bytes(std::min(length, kSideBytes)) {
        std::memset(Side + kSideBytes, 0, sizeof Side - kSideBytes);
        if (Bytes == kSideBytes) {
            std::memcpy(Side, frame, kSideBytes); // a fixed size copies fastest
            return;
        }
        std::memcpy(Side, frame, Bytes);
        std::memset(Side + Bytes, 0, kSideBytes - Bytes);
    }
    unsigned Read(int n) {
        std::uint64_t w;
        std::memcpy(&w, Side + (Pos >> 3), 8);
        w = __builtin_bswap64(w) << (Pos & 7);
        Pos += static_cast<std::size_t>(n);
        return static_cast<unsigned>(w >> (64 - n));
    }
    void Skip(std::size_t n) { Pos += n; }
    bool Overrun() const { return Pos > Bytes * 8; }

private:
    std::uint8_t Side[kSideBytes + 8];
    std::size_t Bytes;
    std::size_t Pos = 0;
};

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

    TSideReader bits(frame, static_cast<std::size_t>(header.FrameLength));
    bits.Skip((frame[1] & 1) == 0 ? 48 : 32); // the header, and the CRC when there is one
    std::uint8_t alloc[2][32] = {};
    for (int sb = 0; sb < subbands; ++sb) {
        const int n = table.Bits[static_cast<std::size_t>(sb)];
        alloc[0][sb] = static_cast<std::uint8_t>(bits.Read(n));
        if (channels == 2)
            alloc[1][sb] = sb < bound ? static_cast<std::uint8_t>(bits.Read(n)) : alloc[0][sb];
    }
    std::uint8_t scfsi[2][32] = {};
    for (int sb = 0; sb < subbands; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (alloc[ch][sb]) scfsi[ch][sb] = static_cast<std::uint8_t>(bits.Read(2));
    // Scale factor selection 0: three factors; 1 and 3: two, one of them for two parts; 2: one
    // for all three parts.
    double energy = 0;
    for (int sb = 0; sb < subbands; ++sb) {
        for (int ch = 0; ch < channels; ++ch) {
            if (!alloc[ch][sb]) continue;
            switch (scfsi[ch][sb]) {
            case 0: {
                const unsigned a = bits.Read(6), b = bits.Read(6), c = bits.Read(6);
                energy += kScaleSquares[a] + kScaleSquares[b] + kScaleSquares[c];
                break;
            }
            case 1: {
                const unsigned a = bits.Read(6), b = bits.Read(6);
                energy += 2 * kScaleSquares[a] + kScaleSquares[b];
                break;
            }
            case 2:
                energy += 3 * kScaleSquares[bits.Read(6)];
                break;
            default: {
                const unsigned a = bits.Read(6), b = bits.Read(6);
                energy += kScaleSquares[a] + 2 * kScaleSquares[b];
                break;
            }
            }
        }
    }
    return bits.Overrun() ? -1 : energy;
}

double AacFrameEnergy(const std::uint8_t* frame, int length) {
    TAdtsHeader header;
    if (length < 7 || !ReadAdtsHeader(frame, header) || length < header.FrameLength) return -1;
    thread_local std::vector<std::uint8_t> dse;
    dse.clear();
    double energy = 0;
    return WalkAdtsFrame(frame, header, dse, &energy).Walked ? energy : -1;
}

} // namespace quillon
