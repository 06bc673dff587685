#include "core/aac/AacStream.h"

#include <algorithm>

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
        return length > 3 ? static_cast<std::size_t>(length) : 0;
    }
    TAdtsHeader header;
    return ReadAdtsHeader(p, header) ? static_cast<std::size_t>(header.FrameLength) : 0;
}

void TAacStream::Input(const std::uint8_t* data, std::size_t count) {
    // A frame that an earlier input cut off is completed in the buffer first; the frames behind
    // it are walked straight in the caller's bytes, so that they are not copied.
    while (!Buffer.empty() && count > 0) {
        std::size_t want = Buffer.size() + count; // a search takes all there is
        if (Synced && Buffer.size() < kHeaderBytes) {
            want = kHeaderBytes;
        } else if (Synced) {
            const std::size_t length = FrameLength(Buffer.data());
            if (length > Buffer.size()) want = length;
        }
        const std::size_t n = std::min(want - Buffer.size(), count);
        Buffer.insert(Buffer.end(), data, data + n);
        data += n;
        count -= n;
        const std::size_t done = WalkFrames(Buffer.data(), Buffer.size());
        Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(done));
    }
    if (count == 0) return;
    const std::size_t done = WalkFrames(data, count);
    Buffer.assign(data + done, data + count);
}

std::size_t TAacStream::WalkFrames(const std::uint8_t* p, std::size_t size) {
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
        if (size - pos < length) break;
        WalkFrame(p + pos, length);
        pos += length;
    }
    return pos;
}

void TAacStream::WalkFrame(const std::uint8_t* frame, std::size_t length) {
    Dse.clear();
    Units.clear();
    TAacFrame result{0, 0, false, Dse, Units};
    if (Framing == TAudioFormat::Loas) {
        Adts.clear();
        Latm.WalkBlocks = WalkBlocks;
        const TWalkResult walk = Latm.ReadFrame(frame, length, Dse, KeepUnits ? &Adts : nullptr);
        result.Samples = walk.Units * Latm.FrameSamples();
        result.SampleRate = Latm.SampleRate();
        result.Walked = walk.Walked;
        // The ADTS frames follow each other, one per raw data block.
        TAdtsHeader header;
        for (std::size_t pos = 0; pos + 7 <= Adts.size() && ReadAdtsHeader(&Adts[pos], header);
             pos += static_cast<std::size_t>(header.FrameLength))
            Units.push_back({&Adts[pos], static_cast<std::size_t>(header.FrameLength),
                             static_cast<int>(Units.size()) * Latm.FrameSamples()});
    } else {
        TAdtsHeader header;
        ReadAdtsHeader(frame, header);
        double energy = 0;
        const TWalkResult walk =
            WalkBlocks || MeasureEnergy
                ? WalkAdtsFrame(frame, header, Dse, MeasureEnergy ? &energy : nullptr)
                : TWalkResult{header.RawDataBlocks, true};
        result.Samples = walk.Units * kAacFrameSamples;
        result.SampleRate = header.SampleRate;
        result.Walked = walk.Walked;
        Units.push_back({frame, length, 0, MeasureEnergy, walk.Walked ? energy : -1});
    }
    if (OnFrame) OnFrame(result);
}

} // namespace quillon
