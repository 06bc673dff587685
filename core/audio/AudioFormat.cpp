/*
 * Finds the first frame start in a block of bytes and tells its format. FindAudioFrame tests each
 * byte that could open a sync word and has one of the Confirm functions follow the frame length to
 * the next header. Their answer is yes, no or pending, and pending ends the search so that the
 * caller can retry with more bytes.
 */
#include "core/audio/AudioFormat.h"

#include "core/aac/AdtsLatm.h"
#include "core/audio/MpegAudioHeader.h"

namespace quillon {

namespace {

enum class TCheck { No, Yes, Pending };

TCheck ConfirmMpeg(const std::uint8_t* p, std::size_t i, std::size_t length) {
    TMpegAudioHeader header;
    if (!ReadMpegAudioHeader(p + i, header)) return TCheck::No;
    const std::size_t next = i + static_cast<std::size_t>(header.FrameLength);
    // A frame of 576 bytes at offset 10 needs 590 bytes in the block: its successor's 4 header
    // bytes start at 586.
    if (next + 4 > length) return TCheck::Pending;
    TMpegAudioHeader following;
    return ReadMpegAudioHeader(p + next, following) && following.SampleRate == header.SampleRate &&
                   following.Bitrate == header.Bitrate
               ? TCheck::Yes
               : TCheck::No;
}

TCheck ConfirmAdts(const std::uint8_t* p, std::size_t i, std::size_t length) {
    TAdtsHeader header;
    if (!ReadAdtsHeader(p + i, header)) return TCheck::No;
    const std::size_t next = i + static_cast<std::size_t>(header.FrameLength);
    if (next + 7 > length) return TCheck::Pending;
    TAdtsHeader following;
    // The frame length is not compared, as it may differ from frame to frame; the fields that
    // describe the stream must match.
    return ReadAdtsHeader(p + next, following) && following.Config == header.Config &&
                   following.Mpeg2 == header.Mpeg2 &&
                   following.ChannelConfig == header.ChannelConfig
               ? TCheck::Yes
               : TCheck::No;
}

TCheck ConfirmLoas(const std::uint8_t* p, std::size_t i, std::size_t length) {
    std::size_t next = i;
    for (int frame = 0; frame < 3; ++frame) {
        // Three headers in a row are needed, but not the whole third frame: with frames of 303
        // bytes at offset 0, 609 bytes are enough.
        if (next + 3 > length) return TCheck::Pending;
        const int frameLength = LoasFrameLength(p + next);
        if (frameLength <= 3) return TCheck::No;
        next += static_cast<std::size_t>(frameLength);
    }
    return TCheck::Yes;
}

} // namespace

int FindAudioFrame(const std::uint8_t* p, std::size_t length, TAudioFormat& format,
                   std::size_t& searched, TAudioFormat only) {
    const auto wanted = [only](TAudioFormat f) {
        return only == TAudioFormat::Unknown || only == f;
    };
    for (std::size_t i = 0; i < length; ++i) {
        TAudioFormat candidate = TAudioFormat::Unknown;
        TCheck check = TCheck::No;
        if (p[i] == 0xFF) {
            // An MPEG or ADTS header needs 7 bytes to be told apart.
            if (i + 7 > length) check = TCheck::Pending;
            if (check == TCheck::No && wanted(TAudioFormat::Mpeg)) {
                check = ConfirmMpeg(p, i, length);
                candidate = TAudioFormat::Mpeg;
            }
            if (check == TCheck::No && wanted(TAudioFormat::Adts)) {
                check = ConfirmAdts(p, i, length);
                candidate = TAudioFormat::Adts;
            }
        } else if (p[i] == 0x56 && wanted(TAudioFormat::Loas)) {
            check = ConfirmLoas(p, i, length);
            candidate = TAudioFormat::Loas;
        }
        if (check == TCheck::No) continue;
        // Set for pending candidates too: one at offset 40 gives -1 with searched 40, so the
        // caller may drop 40 bytes but must keep the candidate.
        searched = i;
        if (check == TCheck::Pending) return -1;
        format = candidate;
        return static_cast<int>(i);
    }
    searched = length;
    return -1;
}

} // namespace quillon
