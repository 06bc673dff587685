/*
 * Decodes MPEG-1 Layer II headers and searches a block for a frame start. ReadMpegAudioHeader
 * leaves the admission test and the length to MpegFrameStep, so both functions agree on what a
 * header is. The search accepts a candidate only when a matching header follows at its computed
 * end.
 */
#include "core/audio/MpegAudioHeader.h"

namespace quillon {

namespace {

// The table's integer quotients are the truncated floating-point ones for every header.
constexpr bool StepsMatchFloatingPoint() {
    for (int i = 0; i < 128; ++i) {
        const std::int32_t bitrate = detail::kBitrates[i >> 3];
        const std::int32_t sampleRate = detail::kSampleRates[(i >> 1) & 3];
        if (bitrate == 0 || sampleRate == 0) continue;
        const auto length =
            static_cast<std::int32_t>(static_cast<double>(1152 * 125 * bitrate) / sampleRate) +
            (i & 1);
        // For 192 kbit/s at 44100 Hz, 27648000 / 44100 is 626.9, so both ways give 626, or 627
        // with padding.
        if (detail::kFrameSteps[static_cast<std::size_t>(i)].Length != length) return false;
    }
    return true;
}
static_assert(StepsMatchFloatingPoint());

} // namespace

bool ReadMpegAudioHeader(const std::uint8_t* p, TMpegAudioHeader& header) {
    const TFrameStep step = MpegFrameStep(p);
    if (step.Length == 0) return false;
    header.Version = 1;
    header.Layer = 2;
    header.Bitrate = detail::kBitrates[p[2] >> 4];
    header.SampleRate = detail::kSampleRates[(p[2] >> 2) & 3];
    header.Mode = static_cast<std::uint8_t>(p[3] >> 6);
    header.Channels = header.Mode == 3 ? 1 : 2;
    header.FrameLength = step.Length;
    return true;
}

int FindMpegAudioFrame(const std::uint8_t* p, std::size_t length, TMpegAudioHeader& header,
                       std::size_t* undecided) {
    const std::size_t last = length < 4 ? 0 : length - 4;
    std::size_t i = 0;
    for (; length >= 4 && i <= last; ++i) {
        // Each admitted candidate overwrites header, so after -1 it may hold an unconfirmed one.
        if (p[i] != 0xFF || p[i + 1] < 0xE0 || !ReadMpegAudioHeader(p + i, header)) continue;
        const std::size_t next = i + static_cast<std::size_t>(header.FrameLength);
        // i stays on this candidate and becomes undecided: in a block of 1000 bytes, a 576-byte
        // frame at 500 needs a header at 1076, so the bytes from 500 on must be kept.
        if (next > last) break;
        // Bit rate and sample rate are the upper six bits of header byte 2.
        if (MpegFrameStep(p + next).Length != 0 && (p[next + 2] >> 2) == (p[i + 2] >> 2))
            return static_cast<int>(i);
    }
    if (undecided) *undecided = i;
    return -1;
}

} // namespace quillon
