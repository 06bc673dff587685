// An AAC elementary stream in ADTS or LOAS framing, fed in chunks of any size: its frames are
// found, walked to their data stream elements and reported one by one.
#pragma once

#include "core/aac/AdtsLatm.h"
#include "core/audio/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillon {

// A part of a frame that a cut takes whole, as an ADTS frame: an ADTS frame as it lies in the
// stream, or one raw data block of a LATM frame behind a header built from the StreamMuxConfig.
// It starts `SamplesBefore` samples after the frame.
struct TAdtsUnit {
    const std::uint8_t* Data = nullptr;
    std::size_t Length = 0;
    int SamplesBefore = 0;
    // With TAacStream::MeasureEnergy, an ADTS frame's energy as AacFrameEnergy gives it, measured
    // in the same walk (Measured true); LATM blocks are not measured.
    bool Measured = false;
    double Energy = -1;
};

// What one frame holds: its samples at the core's rate, and the DSE bytes of its raw data
// blocks; `Walked` is false when a block could not be walked (its bytes are missing). `Units`
// (valid during the call) is the frame as ADTS frames; for LATM only with KeepUnits.
struct TAacFrame {
    int Samples = 0;
    int SampleRate = 0;
    bool Walked = false;
    const std::vector<std::uint8_t>& Dse;
    const std::vector<TAdtsUnit>& Units;
};

class TAacStream {
public:
    using TFrameHandler = std::function<void(const TAacFrame&)>;

    // `framing` is TAudioFormat::Adts or TAudioFormat::Loas.
    explicit TAacStream(TAudioFormat framing) : framing_(framing) {}

    TFrameHandler OnFrame;
    bool KeepUnits = false;     // LATM frames are rewrapped into ADTS frames for OnFrame
    bool WalkBlocks = true;     // false: frames are only found, their blocks not walked to DSEs
    bool MeasureEnergy = false; // ADTS frames are walked and measured (TAdtsUnit::Energy)

    void Input(const std::uint8_t* data, std::size_t count);
    // Data was lost: the next frame is searched afresh; a LATM configuration stays known.
    void Reset();

private:
    // Length of the frame whose header starts at p (at least 7 bytes readable), 0 for none.
    std::size_t FrameLength(const std::uint8_t* p) const;
    // Finds and walks the whole frames in [p, p + size); returns how many bytes it is done with.
    std::size_t WalkFrames(const std::uint8_t* p, std::size_t size);
    void WalkFrame(const std::uint8_t* frame, std::size_t length);

    TAudioFormat framing_;
    bool synced_ = false;
    std::vector<std::uint8_t> buffer_; // input that the walk is not yet done with
    TLatmReader latm_;
    std::vector<std::uint8_t> dse_;
    std::vector<std::uint8_t> adts_;
    std::vector<TAdtsUnit> units_;
};

} // namespace quillon
