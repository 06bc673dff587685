// An AAC elementary stream in ADTS or LOAS framing, fed in chunks of any size: its frames are
// found, walked to their data stream elements and reported one by one.
#pragma once

#include "core/AdtsLatm.h"
#include "core/AudioFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillon {

// What one frame holds: its samples at the core's rate, and the DSE bytes of its raw data
// blocks; `Walked` is false when a block could not be walked (its bytes are missing).
struct TAacFrame {
    int Samples = 0;
    int SampleRate = 0;
    bool Walked = false;
    const std::vector<std::uint8_t>& Dse;
};

class TAacStream {
public:
    using TFrameHandler = std::function<void(const TAacFrame&)>;

    // `framing` is TAudioFormat::Adts or TAudioFormat::Loas.
    explicit TAacStream(TAudioFormat framing) : Framing(framing) {}

    TFrameHandler OnFrame;

    void Input(const std::uint8_t* data, std::size_t count);
    // Data was lost: the next frame is searched afresh; a LATM configuration stays known.
    void Reset();

private:
    // Length of the frame whose header starts at p (at least 7 bytes readable), 0 for none.
    std::size_t FrameLength(const std::uint8_t* p) const;
    void WalkFrame(const std::uint8_t* frame, std::size_t length);

    TAudioFormat Framing;
    bool Synced = false;
    std::vector<std::uint8_t> Buffer;
    TLatmReader Latm;
    std::vector<std::uint8_t> Dse;
};

} // namespace quillon
