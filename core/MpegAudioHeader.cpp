/*
 * Checks four bytes for a usable Layer II header and searches a block for a frame start. The
 * reader writes its result only after every test has passed. The search calls it at each sync
 * pattern, then again FrameLength bytes on, because audio data can imitate a header. When it
 * returns -1, header may still hold an unconfirmed candidate.
 */
#include "core/MpegAudioHeader.h"

namespace quillon {

namespace {

constexpr std::int32_t kBitrates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                        128, 160, 192, 224, 256, 320, 384, 0};
constexpr std::int32_t kSampleRates[4] = {44100, 48000, 32000, 0};

} // namespace

bool ReadMpegAudioHeader(const std::uint8_t* p, TMpegAudioHeader& header) {
    if (p[0] != 0xFF || p[1] < 0xE0) return false;
    // Version bits 11 (MPEG-1) and layer bits 10 (Layer II).
    if ((p[1] & 0x18) != 0x18 || (p[1] & 0x06) != 0x04) return false;
    const std::int32_t bitrate = kBitrates[p[2] >> 4];
    if (bitrate == 0) return false;
    const std::int32_t sampleRate = kSampleRates[(p[2] >> 2) & 3];
    // Keeps zero out of the division below, where 128 kbit/s at 44100 Hz gives 417 bytes, or 418
    // with padding.
    if (sampleRate == 0) return false;
    header.Version = 1;
    header.Layer = 2;
    header.Bitrate = bitrate;
    header.SampleRate = sampleRate;
    header.Mode = static_cast<std::uint8_t>(p[3] >> 6);
    header.Channels = header.Mode == 3 ? 1 : 2;
    // 1152 samples per frame; the division is done in floating point and truncated.
    header.FrameLength =
        static_cast<std::int32_t>(static_cast<double>(1152 * 125 * bitrate) / sampleRate) +
        ((p[2] >> 1) & 1);
    return true;
}

int FindMpegAudioFrame(const std::uint8_t* p, std::size_t length, TMpegAudioHeader& header,
                       std::size_t* undecided) {
    const std::size_t last = length < 4 ? 0 : length - 4;
    std::size_t i = 0;
    for (; length >= 4 && i <= last; ++i) {
        if (p[i] != 0xFF || p[i + 1] < 0xE0 || !ReadMpegAudioHeader(p + i, header)) continue;
        const std::size_t next = i + static_cast<std::size_t>(header.FrameLength);
        if (next > last) break;
        TMpegAudioHeader following;
        if (ReadMpegAudioHeader(p + next, following) && following.SampleRate == header.SampleRate &&
            following.Bitrate == header.Bitrate)
            return static_cast<int>(i);
    }
    // The break leaves i on its candidate; a block under four bytes gives 0, so all of it is kept.
    if (undecided) *undecided = i;
    return -1;
}

} // namespace quillon
