// MPEG-1 Layer II frame headers and the search for a confirmed frame start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillon {

struct TMpegAudioHeader {
    std::int32_t Bitrate = 0;     // kbit/s
    std::int32_t SampleRate = 0;  // Hz
    std::uint8_t Mode = 0;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    std::int32_t FrameLength = 0; // bytes, header included
    std::int32_t Channels = 0;
    std::uint8_t Version = 0; // always 1 (MPEG-1)
    std::uint8_t Layer = 0;   // always 2 (Layer II)
};

// What walking a frame needs from its header.
struct TFrameStep {
    std::uint16_t Length = 0;   // bytes, header included; 0 = no admitted header
    std::uint16_t PlayTime = 0; // milliseconds: Length * 8 div bit rate in kbit/s
};

namespace detail {

constexpr std::int32_t kBitrates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                        128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::int32_t kSampleRates[4] = {44100, 48000, 32000, 0};

// Frame steps by header byte 2 without its private bit: bit-rate index, sample-rate index and
// padding. 1152 samples per frame; the length is the quotient truncated.
constexpr std::array<TFrameStep, 128> MakeFrameSteps() {
    std::array<TFrameStep, 128> steps{};
    for (int i = 0; i < 128; ++i) {
        const std::int32_t bitrate = kBitrates[i >> 3];
        const std::int32_t sampleRate = kSampleRates[(i >> 1) & 3];
        if (bitrate == 0 || sampleRate == 0) continue;
        const std::int32_t length = 1152 * 125 * bitrate / sampleRate + (i & 1);
        steps[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(length),
                                              static_cast<std::uint16_t>(length * 8 / bitrate)};
    }
    return steps;
}

inline constexpr std::array<TFrameStep, 128> kFrameSteps = MakeFrameSteps();

} // namespace detail

// The step of the admitted header at p (MPEG-1 Layer II, valid bit rate and sample rate), or a
// step of length 0. The caller guarantees four readable bytes.
inline TFrameStep MpegFrameStep(const std::uint8_t* p) {
    // Sync bits, version 11 (MPEG-1) and layer 10 (Layer II): 0xFF, then 0xFC or 0xFD.
    if (p[0] != 0xFF || (p[1] & 0xFE) != 0xFC) return {};
    return detail::kFrameSteps[p[2] >> 1];
}

// Reads the four header bytes at p; true when the header is MPEG-1 Layer II with a valid
// bit rate and sample rate. The caller guarantees four readable bytes.
bool ReadMpegAudioHeader(const std::uint8_t* p, TMpegAudioHeader& header);

// Offset of the first header in the block that is confirmed by an admitted header of the same
// bit rate and sample rate one frame later, or -1. Stops at the first admitted header whose
// successor would not lie wholly in the block, so the caller can retry with more data. On -1,
// `undecided` (when given) receives the first offset that more data could still confirm: the
// offset where the search stopped, else the first of the last three bytes; every byte before
// it can be dropped.
int FindMpegAudioFrame(const std::uint8_t* p, std::size_t length, TMpegAudioHeader& header,
                       std::size_t* undecided = nullptr);

} // namespace quillon
