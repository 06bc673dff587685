/*
 * Cuts a byte stream that arrives in chunks into whole AAC frames and hands each to OnFrame. Input
 * first completes the frame held in buffer_, then walks the caller's bytes in place and keeps only
 * the unfinished tail. WalkFrames searches for a confirmed start while synced_ is false and steps
 * from header to header once it is true. WalkFrame turns one frame into samples, DSE bytes and
 * ADTS units, whose pointers hold only until OnFrame returns.
 */
#include "core/aac/AacStream.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::size_t kHeaderBytes = 7;

} // namespace

void TAacStream::Reset() {
    synced_ = false;
    buffer_.clear();
}

std::size_t TAacStream::FrameLength(const std::uint8_t* p) const {
    if (framing_ == TAudioFormat::Loas) {
        const int length = LoasFrameLength(p);
        // A LOAS length of 3 is a bare header with no payload and counts as no frame.
        return length > 3 ? static_cast<std::size_t>(length) : 0;
    }
    TAdtsHeader header;
    return ReadAdtsHeader(p, header) ? static_cast<std::size_t>(header.FrameLength) : 0;
}

void TAacStream::Input(const std::uint8_t* data, std::size_t count) {
    // A frame that an earlier input cut off is completed in the buffer first; the frames behind
    // it are walked straight in the caller's bytes, so that they are not copied.
    while (!buffer_.empty() && count > 0) {
        std::size_t want = buffer_.size() + count; // a search takes all there is
        // In sync the buffer takes just a header, then just the frame: with 3 bytes held it takes
        // 4, reads a length of, say, 400 and takes 393 more. The walk then empties it.
        if (synced_ && buffer_.size() < kHeaderBytes) {
            want = kHeaderBytes;
        } else if (synced_) {
            const std::size_t length = FrameLength(buffer_.data());
            if (length > buffer_.size()) want = length;
        }
        const std::size_t n = std::min(want - buffer_.size(), count);
        buffer_.insert(buffer_.end(), data, data + n);
        data += n;
        count -= n;
        const std::size_t done = WalkFrames(buffer_.data(), buffer_.size());
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(done));
    }
    // The buffer may still hold a cut-off frame here, which the assign below would wipe. With
    // count left over, the loop ended on an empty buffer.
    if (count == 0) return;
    const std::size_t done = WalkFrames(data, count);
    buffer_.assign(data + done, data + count);
}

std::size_t TAacStream::WalkFrames(const std::uint8_t* p, std::size_t size) {
    std::size_t pos = 0;
    while (size - pos >= kHeaderBytes) {
        if (!synced_) {
            TAudioFormat format;
            std::size_t searched = 0;
            const int found = FindAudioFrame(p + pos, size - pos, format, searched, framing_);
            pos += searched;
            if (found < 0) break;
            synced_ = true;
        }
        const std::size_t length = FrameLength(p + pos);
        if (length == 0) {
            // No header where the next frame should start: search again from the next byte.
            synced_ = false;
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
    dse_.clear();
    units_.clear();
    TAacFrame result{0, 0, false, dse_, units_};
    if (framing_ == TAudioFormat::Loas) {
        adts_.clear();
        latm_.WalkBlocks = WalkBlocks;
        const TWalkResult walk = latm_.ReadFrame(frame, length, dse_, KeepUnits ? &adts_ : nullptr);
        result.Samples = walk.Units * latm_.FrameSamples();
        result.SampleRate = latm_.SampleRate();
        result.Walked = walk.Walked;
        // The ADTS frames follow each other, one per raw data block.
        TAdtsHeader header;
        // The units point into adts_, so it must be complete before they are made: growing it
        // could move the bytes.
        for (std::size_t pos = 0; pos + 7 <= adts_.size() && ReadAdtsHeader(&adts_[pos], header);
             pos += static_cast<std::size_t>(header.FrameLength))
            units_.push_back({&adts_[pos], static_cast<std::size_t>(header.FrameLength),
                              static_cast<int>(units_.size()) * latm_.FrameSamples()});
    } else {
        TAdtsHeader header;
        // The result can be ignored because FrameLength has already accepted this header.
        ReadAdtsHeader(frame, header);
        double energy = 0;
        const TWalkResult walk =
            WalkBlocks || MeasureEnergy
                ? WalkAdtsFrame(frame, header, dse_, MeasureEnergy ? &energy : nullptr)
                : TWalkResult{header.RawDataBlocks, true};
        result.Samples = walk.Units * kAacFrameSamples;
        result.SampleRate = header.SampleRate;
        result.Walked = walk.Walked;
        // A walk that fails midway can leave a partial sum in energy, so -1 is reported instead.
        units_.push_back({frame, length, 0, MeasureEnergy, walk.Walked ? energy : -1});
    }
    if (OnFrame) OnFrame(result);
}

} // namespace quillon
