#include "core/audio/AudioFramer.h"

#include "core/audio/FrameLoudness.h"

namespace quillon {

void TAudioFramer::Reset() {
    searchBuffer_.clear();
    if (aac_) aac_->Reset();
    audioFill_ = 0;
    frameReceived_ = 0;
    pending_ = {};
    synced_ = false;
}

void TAudioFramer::InputFrameBytes(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        if (!synced_) {
            // Collect up to a full buffer and look for a confirmed frame start in it.
            const std::size_t n = std::min(kAudioBufferSize - audioFill_, count);
            std::memcpy(AudioBuffer + audioFill_, data, n);
            audioFill_ += n;
            data += n;
            count -= n;
            SyncInBuffer();
            continue;
        }
        if (frameReceived_ == 0) {
            // Walk whole frames straight in the caller's bytes.
            const std::size_t pos = WalkFrames(data, count, 0);
            data += pos;
            count -= pos;
            if (!synced_ || count == 0) continue;
        }
        ContinueFrame(data, count);
    }
}

void TAudioFramer::ContinueFrame(const std::uint8_t*& data, std::size_t& count) {
    if (pending_.Length == 0) {
        // The header first: the step it gives says which bytes to keep.
        const std::size_t n = std::min(4 - frameReceived_, count);
        if (n == 4)
            std::memcpy(AudioBuffer, data, 4); // the usual whole header, inline
        else
            std::memcpy(AudioBuffer + audioFill_, data, n);
        audioFill_ += n;
        frameReceived_ += n;
        data += n;
        count -= n;
        if (frameReceived_ < 4) return;
        pending_ = MpegFrameStep(AudioBuffer);
        if (pending_.Length == 0) {
            // No header where the frame should start: search again from here.
            synced_ = false;
            frameReceived_ = 0;
            return;
        }
        // A long frame keeps only its header and the tail that can hold ancillary data, unless
        // OnFrame wants it whole.
        tailFrom_ =
            !OnFrame && pending_.Length > 4 + kMpegTailSize ? pending_.Length - kMpegTailSize : 4;
    }
    const std::size_t n = std::min(pending_.Length - frameReceived_, count);
    KeepFrameBytes(data, n);
    data += n;
    count -= n;
    if (frameReceived_ < pending_.Length) return;
    if (tailFrom_ > 4)
        MpegFrameWalked(AudioBuffer, pending_, AudioBuffer + 4, kMpegTailSize);
    else
        MpegFrameWalked(AudioBuffer, pending_, AudioBuffer, pending_.Length);
    audioFill_ = 0;
    frameReceived_ = 0;
    pending_ = {};
}

void TAudioFramer::SyncInBuffer() {
    // The search runs as soon as the buffer changes, not only when more input arrives, so
    // that frames behind a lost sync at the end of an input are not left unwalked; a search
    // over fewer bytes finds the same frame start as one over more, or none yet.
    while (!synced_) {
        TMpegAudioHeader header;
        std::size_t undecided = 0;
        const int found = FindMpegAudioFrame(AudioBuffer, audioFill_, header, &undecided);
        if (found < 0) {
            // A full buffer drops only what the search has ruled out, so that a long frame
            // whose successor lies beyond the buffer is confirmed once more bytes arrive.
            if (audioFill_ == kAudioBufferSize) {
                audioFill_ -= undecided;
                std::memmove(AudioBuffer, AudioBuffer + undecided, audioFill_);
            }
            return;
        }
        synced_ = true;
        const std::size_t pos =
            WalkFrames(AudioBuffer, audioFill_, static_cast<std::size_t>(found));
        std::size_t rest = audioFill_ - pos;
        if (synced_) {
            // The rest begins the next frame, which keeps its bytes as any cut-off frame.
            std::uint8_t moved[kAudioBufferSize];
            std::memcpy(moved, AudioBuffer + pos, rest);
            const std::uint8_t* data = moved;
            audioFill_ = 0;
            ContinueFrame(data, rest);
        } else {
            std::memmove(AudioBuffer, AudioBuffer + pos, rest);
            audioFill_ = rest;
        }
    }
}

std::size_t TAudioFramer::WalkFrames(const std::uint8_t* p, std::size_t len, std::size_t pos) {
    while (len - pos >= 4) {
        const TFrameStep step = MpegFrameStep(p + pos);
        if (step.Length == 0) {
            synced_ = false;
            break;
        }
        if (len - pos < step.Length) break;
        MpegFrameWalked(p + pos, step, p + pos, step.Length);
        pos += step.Length;
    }
    return pos;
}

void TAudioFramer::MpegFrameWalked(const std::uint8_t* frame, const TFrameStep& step,
                                   const std::uint8_t* end, std::size_t endLength) {
    if (OnFrame)
        OnFrame({frame, step.Length, TAudioFormat::Mpeg, playTimeMs_,
                 MeasureLoudness ? Layer2FrameEnergy(frame, static_cast<int>(step.Length)) : -1});
    playTimeMs_ += step.PlayTime;
    if (OnAncillaryData) OnAncillaryData({TAudioFormat::Mpeg, end, endLength, true});
}

void TAudioFramer::InputOtherAudio(const std::uint8_t* data, std::size_t count) {
    if (aac_) {
        aac_->Input(data, count);
        return;
    }
    // Until the first confirmed frame tells the format, the input waits in a buffer that keeps
    // only the bytes the search has not ruled out.
    searchBuffer_.insert(searchBuffer_.end(), data, data + count);
    TAudioFormat format = TAudioFormat::Unknown;
    std::size_t searched = 0;
    const int found = FindAudioFrame(searchBuffer_.data(), searchBuffer_.size(), format, searched);
    searchBuffer_.erase(searchBuffer_.begin(),
                        searchBuffer_.begin() + static_cast<std::ptrdiff_t>(searched));
    if (found < 0) return;
    format_ = format;
    std::vector<std::uint8_t> rest(searchBuffer_.begin(), searchBuffer_.end());
    searchBuffer_.clear();
    searchBuffer_.shrink_to_fit();
    if (format != TAudioFormat::Mpeg) {
        aac_ = std::make_unique<TAacStream>(format);
        aac_->KeepUnits = static_cast<bool>(OnFrame);
        aac_->WalkBlocks = static_cast<bool>(OnAncillaryData);
        aac_->MeasureEnergy = MeasureLoudness && OnFrame;
        aac_->OnFrame = [this](const TAacFrame& frame) { AacFrameWalked(frame); };
    }
    Input(rest.data(), rest.size());
}

void TAudioFramer::AacFrameWalked(const TAacFrame& frame) {
    if (frame.SampleRate > 0) {
        // Play time counts whole samples from where the rate began: no rounding adds up.
        if (frame.SampleRate != aacRate_) {
            aacStartMs_ = playTimeMs_;
            aacSamples_ = 0;
            aacRate_ = frame.SampleRate;
        }
        const std::int64_t before = aacSamples_;
        aacSamples_ += frame.Samples;
        playTimeMs_ = aacStartMs_ + aacSamples_ * 1000 / aacRate_;
        if (OnFrame)
            for (const TAdtsUnit& unit : frame.Units)
                OnFrame({unit.Data, unit.Length, format_,
                         aacStartMs_ + (before + unit.SamplesBefore) * 1000 / aacRate_,
                         unit.Measured ? unit.Energy
                         : MeasureLoudness
                             ? AacFrameEnergy(unit.Data, static_cast<int>(unit.Length))
                             : -1});
    }
    if (OnAncillaryData)
        OnAncillaryData({format_, frame.Dse.data(), frame.Dse.size(), frame.Walked});
}

} // namespace quillon
