/*
 * Cuts a byte stream into AAC frames and hands each one to the handler. Input appends the chunk to
 * Buffer, finds a first frame while not Synced, then steps from frame to frame by header length.
 * WalkFrame collects a frame's data stream elements in Dse and calls OnFrame; an incomplete frame
 * waits in Buffer for the next Input.
 */
#include "core/AacStream.h"

namespace quillon {

namespace {

constexpr std::size_t kHeaderBytes = 7;

} // namespace

void TAacStream::Reset() {
    Synced = false;
    Buffer.clear();
}

std::size_t TAacStream::FrameLength(const std::uint8_t* p) const {
    if (Framing == TAudioFormat::Loas) {
        const int length = LoasFrameLength(p);
        // The LOAS header alone takes 3 bytes, so a length of 3 or less means no payload and
        // counts as no frame.
        return length > 3 ? static_cast<std::size_t>(length) : 0;
    }
    TAdtsHeader header;
    return ReadAdtsHeader(p, header) ? static_cast<std::size_t>(header.FrameLength) : 0;
}

void TAacStream::Input(const std::uint8_t* data, std::size_t count) {
    Buffer.insert(Buffer.end(), data, data + count);
    const std::uint8_t* p = Buffer.data();
    const std::size_t size = Buffer.size();
    std::size_t pos = 0;
    while (size - pos >= kHeaderBytes) {
        if (!Synced) {
            TAudioFormat format;
            std::size_t searched = 0;
            const int found = FindAudioFrame(p + pos, size - pos, format, searched, Framing);
            pos += searched;
            if (found < 0) break;
            Synced = true;
        }
        const std::size_t length = FrameLength(p + pos);
        if (length == 0) {
            // No header where the next frame should start: search again from the next byte.
            Synced = false;
            ++pos;
            continue;
        }
        // Synced stays true here: with 300 bytes of a 400-byte frame buffered, the next Input
        // resumes at this same header.
        if (size - pos < length) break;
        WalkFrame(p + pos, length);
        pos += length;
    }
    Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(pos));
}

void TAacStream::WalkFrame(const std::uint8_t* frame, std::size_t length) {
    Dse.clear();
    // The result refers to the member Dse, which the next frame clears, so a handler must copy
    // bytes it wants to keep.
    TAacFrame result{0, 0, false, Dse};
    if (Framing == TAudioFormat::Loas) {
        const TWalkResult walk = Latm.ReadFrame(frame, length, Dse);
        result.Samples = walk.Units * Latm.FrameSamples();
        result.SampleRate = Latm.SampleRate();
        result.Walked = walk.Walked;
    } else {
        TAdtsHeader header;
        ReadAdtsHeader(frame, header);
        const TWalkResult walk = WalkAdtsFrame(frame, header, Dse);
        result.Samples = walk.Units * kAacFrameSamples;
        result.SampleRate = header.SampleRate;
        result.Walked = walk.Walked;
    }
    if (OnFrame) OnFrame(result);
}

} // namespace quillon
