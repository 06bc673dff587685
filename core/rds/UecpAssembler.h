// The third stage of a scan: the RDS bytes that audio frames carry into UECP frames. MPEG audio
// carries them backwards at the end of each frame's ancillary data, AAC in the data stream
// elements of its blocks; byte stuffing is undone.
#pragma once

#include "core/audio/AudioFramer.h"

#include <cstdint>
#include <functional>

namespace quillon {

class TUecpAssembler {
public:
    static constexpr int kMaxFrameSize = 263;

    // Every complete UECP frame, from its start byte 0xFE to its stop byte 0xFF; its bytes are
    // valid during the call.
    std::function<void(const std::uint8_t* frame, int length)> OnUecpFrame;

    // The ancillary data of the next audio frame.
    void Input(const TAncillaryData& data);
    // Bytes were lost: the UECP frame begun is dropped.
    void Reset() { length_ = 0; }

private:
    // The ancillary data that ends an MPEG audio frame: its last `length` bytes at f.
    void InputMpegEnd(const std::uint8_t* f, int length);
    // The RDS byte stream into UECP frames: `at(k)` is its k-th byte, a stuffing escape may
    // take its byte from below `escapeLimit`.
    template <typename TByteAt> void Assemble(int count, int escapeLimit, TByteAt at);

    std::uint8_t frame_[kMaxFrameSize];
    int length_ = 0;
};

} // namespace quillon
