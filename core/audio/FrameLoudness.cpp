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
// channels, 4 + 2 + 18 bits each, behind header and CRC: 186 bytes) lies in the first 192
// bytes.
constexpr std::size_t kSideBytes = 192;

// How many times each of the three scale factors read counts for a scale factor selection:
// 0: three factors; 1 and 3: two, one of them for two parts; 2: one for all three parts. Each
// selection's sum, (a + b) + c, is what adding its factors one by one gives, to the last bit.
struct TScaleUse {
    double A, B, C;
    std::size_t Bits;
};
constexpr std::array<TScaleUse, 4> kScaleUse = {
    {{1, 1, 1, 18}, {2, 1, 0, 12}, {3, 0, 0, 6}, {1, 2, 0, 12}}};

// Bit fields of the side information, each read with one 64-bit load: straight from the
// frame, or for a frame shorter than the side information and a load, from a copy with zeros
// behind its end. Small, so that its position stays in a register.
class TSideReader {
public:
    // A frame of `length` bytes; `copy` takes the short ones.
    TSideReader(const std::uint8_t* frame, std::size_t length,
                std::array<std::uint8_t, kSideBytes + 8>& copy)
        : data_(frame), bits_(std::min(length, kSideBytes) * 8) {
        if (length >= copy.size()) return;
        copy.fill(0);
        std::memcpy(copy.data(), frame, length);
        data_ = copy.data();
    }
    // The next n bits (1 to 57) without taking them.
    unsigned Peek(int n) const {
        std::uint64_t w;
        std::memcpy(&w, data_ + (pos_ >> 3), 8);
        w = __builtin_bswap64(w) << (pos_ & 7);
        return static_cast<unsigned>(w >> (64 - n));
    }
    unsigned Read(int n) {
        const unsigned v = Peek(n);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    void Skip(std::size_t n) { pos_ += n; }
    bool Overrun() const { return pos_ > bits_; }

private:
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t pos_ = 0;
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

    std::array<std::uint8_t, kSideBytes + 8> copy;
    TSideReader bits(frame, static_cast<std::size_t>(header.FrameLength), copy);
    bits.Skip((frame[1] & 1) == 0 ? 48 : 32); // the header, and the CRC when there is one
    // Only the number of coded subbands and channels counts: a selection and scale factors
    // follow for each of them, in the same order. Which ones are coded varies from frame to
    // frame, so they are counted without a branch.
    int coded = 0;
    for (int sb = 0; sb < subbands; ++sb) {
        const int n = table.Bits[static_cast<std::size_t>(sb)];
        const unsigned first = bits.Read(n);
        coded += first != 0;
        if (channels == 2) coded += (sb < bound ? bits.Read(n) : first) != 0;
    }
    std::uint8_t scfsi[64];
    for (int i = 0; i < coded; ++i) scfsi[i] = static_cast<std::uint8_t>(bits.Read(2));
    double energy = 0;
    for (int i = 0; i < coded; ++i) {
        const TScaleUse& use = kScaleUse[scfsi[i]];
        const unsigned factors = bits.Peek(18);
        energy +=
            (use.A * kScaleSquares[factors >> 12] + use.B * kScaleSquares[(factors >> 6) & 63]) +
            use.C * kScaleSquares[factors & 63];
        bits.Skip(use.Bits);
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
