// MPEG-1 Layer II frame headers and the search for a confirmed frame start.
#pragma once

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
