// Incremental RDS decoder: transport stream packets or MPEG audio bytes in, RadioText and
// RT+ events out through two callbacks.
#pragma once

#include "core/RTPlus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillon {

class TRDSParser;

// One decoded RT+ tag while a message is decoded; 255 means "not set".
struct TData {
    std::uint8_t ContentType = 255;
    std::uint8_t StartMarker = 255;
    std::uint8_t LengthMarker = 255;
};

// Decodes the UECP ODA message (code 0x46) at position k of the parser's current UECP frame
// and returns the number of frame bytes it occupies.
int DecodeRTPlus(TRDSParser& parser, int k);

// Removes control characters and runs of spaces from decoded RDS text and trims it.
std::string CleanRdsText(const std::string& received);

// Windows-1252 code of an RDS character (0x80..0xFF); other codes map to themselves.
std::uint8_t RdsCharToCp1252(std::uint8_t c);

class TRDSParser {
public:
    using TCallback = std::function<void(TRDSParser&)>;

    static constexpr int AudioBufferSize = 2048;
    static constexpr int UecpFrameSize = 263;
    static constexpr std::uint16_t ElementaryStreamPid = 8190;

    std::uint16_t Pid = 0; // 0 = inactive; the TS PID to follow, any non-zero value for audio input
    TCallback OnRadioText;
    TCallback OnRTPlus;

    // One 188-byte transport stream packet. Packets of other PIDs cost one comparison.
    void InputTSPacket(const std::uint8_t* packet) {
        if (Pid == 0 || (((packet[1] << 8) | packet[2]) & 0x1FFF) != Pid) return;
        InputFollowedPacket(packet);
    }

    // Bytes of the MPEG audio elementary stream, in chunks of any size.
    void InputAudio(const std::uint8_t* bytes, std::size_t count);

    const std::string& RadioText() const { return RadioText_; }
    // The last RadioText as received, one character per position up to the 0x0D; RT+ markers
    // count positions in this text.
    const std::string& ReceivedText() const { return ReceivedText_; }
    std::int64_t PlayTime() const { return PlayTime_; }
    const TRTPlus& RTPlus() const { return RTPlus_; }

private:
    friend int DecodeRTPlus(TRDSParser& parser, int k);

    void InputFollowedPacket(const std::uint8_t* p);
    void Reset();
    // Finds a confirmed frame start in the buffer and walks the frames from it.
    void SyncInBuffer();
    // Walks whole frames from pos while they lie in [0, len); returns where the walk stopped.
    std::size_t WalkFrames(const std::uint8_t* p, std::size_t len, std::size_t pos);
    void ProcessFrame(const std::uint8_t* f, int length, int bitrate);
    void ExtractRds(const std::uint8_t* f, int length);
    void WalkMessages();
    int DecodeRadioText(int k);

    std::uint8_t LastContinuity = 255;
    std::int32_t PesRemaining = 0;
    std::uint8_t AudioBuffer[AudioBufferSize];
    std::size_t AudioFill = 0;
    bool Synced = false;
    std::uint8_t UecpFrame[UecpFrameSize];
    int UecpLength = 0;
    std::string RadioText_;
    std::string ReceivedText_;
    std::int64_t PlayTime_ = 0;
    TRTPlus RTPlus_;
};

} // namespace quillon
