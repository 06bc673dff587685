// The second stage of a scan: the bytes of an audio elementary stream into audio frames with
// their start times. MPEG-1 Layer II, or AAC in ADTS or LOAS frames, recognised by the stream's
// first confirmed frame; the play time counts the frames walked.
#pragma once

#include "core/aac/AacStream.h"
#include "core/audio/AudioFormat.h"
#include "core/audio/MpegAudioHeader.h"
#include "core/ts/PesDemux.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

// An audio frame whole, as a cut takes it: an MPEG audio frame, or an ADTS frame (AAC in LOAS:
// each raw data block of a LATM frame behind an ADTS header).
struct TAudioFrame {
    const std::uint8_t* Data = nullptr; // valid during the call
    std::size_t Length = 0;
    TAudioFormat Format = TAudioFormat::Unknown; // the stream's
    std::int64_t StartMs = 0;                    // play time at the frame's start
    // Its loudness (Layer2FrameEnergy, AacFrameEnergy) when the framer measures it
    // (MeasureLoudness); else, or when unknown, -1.
    double Energy = -1;
};

// What a frame of the stream carries beside its audio, where RDS travels.
struct TAncillaryData {
    TAudioFormat Format = TAudioFormat::Unknown;
    // MPEG audio: the frame's end, whose ancillary data counts back from its last byte: the whole
    // frame, or at least its last kMpegTailSize bytes. AAC: the data bytes of the frame's DSEs.
    const std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
    bool Walked = true; // AAC: false when a block could not be walked and its DSE bytes are lost
};

class TAudioFramer final : public TPesHandler {
public:
    static constexpr std::size_t kAudioBufferSize = 2048;
    // The ancillary data that RDS needs lies in the last 258 bytes of a frame: the 0xFD marker,
    // the count, up to 255 bytes and the byte that a stuffing escape at their end takes.
    static constexpr std::size_t kMpegTailSize = 258;

    // Every frame whole, in order. Set before the first input: only then are frames kept whole.
    std::function<void(const TAudioFrame&)> OnFrame;
    // Every frame's ancillary data, once PlayTimeMs counts past the frame (after its OnFrame). Set
    // before the first input: only then are AAC blocks walked to their DSEs.
    std::function<void(const TAncillaryData&)> OnAncillaryData;
    // OnFrame gets each frame's loudness; AAC is measured in the walk that finds its DSEs. Set
    // before the first input.
    bool MeasureLoudness = false;

    // Bytes of the stream, in chunks of any size.
    void Input(const std::uint8_t* bytes, std::size_t count) {
        if (frameReceived_ >= 4 && frameReceived_ + count < pending_.Length) {
            // Inside a frame that an earlier input began, as most packets are.
            KeepFrameBytes(bytes, count);
            return;
        }
        if (format_ != TAudioFormat::Mpeg) {
            InputOtherAudio(bytes, count);
            return;
        }
        InputFrameBytes(bytes, count);
    }
    // Input was lost: the next frame is searched afresh. The format and the play time stay.
    void Reset();

    // The play time in ms at the end of the last frame walked.
    std::int64_t PlayTimeMs() const { return playTimeMs_; }

    // As the handler of a TPesDemux: its payload is the stream.
    void OnPesPayload(const std::uint8_t* bytes, std::size_t count) override {
        Input(bytes, count);
    }
    void OnPesLoss() override { Reset(); }

private:
    void InputFrameBytes(const std::uint8_t* data, std::size_t count);
    // Finds a confirmed frame start in the buffer and walks the frames from it.
    void SyncInBuffer();
    // Walks whole frames from pos while they lie in [0, len); returns where the walk stopped.
    std::size_t WalkFrames(const std::uint8_t* p, std::size_t len, std::size_t pos);
    // Takes input for a frame that the end of an earlier input cut off, and walks it once
    // complete; consumes the bytes it takes.
    void ContinueFrame(const std::uint8_t*& data, std::size_t& count);
    // The next count bytes of the cut-off frame, its header read: keeps those of its tail.
    void KeepFrameBytes(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t end = frameReceived_ + count;
        if (end > tailFrom_) {
            const std::size_t from = std::max(frameReceived_, tailFrom_);
            std::memcpy(AudioBuffer + audioFill_, bytes + (from - frameReceived_), end - from);
            audioFill_ += end - from;
        }
        frameReceived_ = end;
    }
    // Hands out an MPEG audio frame walked: its bytes, or only its end with `end`.
    void MpegFrameWalked(const std::uint8_t* frame, const TFrameStep& step, const std::uint8_t* end,
                         std::size_t endLength);
    // Recognises the stream's format, and walks AAC streams.
    void InputOtherAudio(const std::uint8_t* data, std::size_t count);
    void AacFrameWalked(const TAacFrame& frame);

    std::uint8_t AudioBuffer[kAudioBufferSize];
    std::size_t audioFill_ = 0;
    bool synced_ = false;
    // While synced: bytes received of the frame that the end of an input cut off, and its
    // step once its header is complete. AudioBuffer holds its header and its tail.
    std::size_t frameReceived_ = 0;
    TFrameStep pending_;
    std::size_t tailFrom_ = 4; // the first byte of pending_'s tail that is kept
    TAudioFormat format_ = TAudioFormat::Unknown;
    std::vector<std::uint8_t> searchBuffer_; // input while the format is not yet known
    std::unique_ptr<TAacStream> aac_;
    std::int64_t aacStartMs_ = 0; // play time when the current AAC sampling rate began
    std::int64_t aacSamples_ = 0; // samples since then
    int aacRate_ = 0;
    std::int64_t playTimeMs_ = 0;
};

} // namespace quillon
