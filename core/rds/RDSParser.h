// Incremental RDS decoder: transport stream packets or MPEG audio bytes in, RadioText and
// RT+ events out through two callbacks.
#pragma once

#include "core/aac/AacStream.h"
#include "core/audio/AudioFormat.h"
#include "core/audio/MpegAudioHeader.h"
#include "core/rds/RTPlus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
    // Every audio frame walked: its bytes (valid during the call), its length and the play time
    // in ms at its start, as PlayTime counts it. Cutting takes the frames from here. AAC comes
    // as ADTS frames: those of the stream, or each raw data block of a LATM frame behind an
    // ADTS header. Set before the first input.
    std::function<void(const std::uint8_t* frame, int length, std::int64_t startMs)> OnFrame;
    // True: the frames are walked for OnFrame and the play time only, and no RDS is read (AAC
    // blocks are not walked to their DSEs). Set before the first input.
    bool FramesOnly = false;

    // One 188-byte transport stream packet. Packets of other PIDs cost one comparison.
    void InputTSPacket(const std::uint8_t* packet) { InputTSPackets(packet, 1); }
    // `count` packets back to back.
    void InputTSPackets(const std::uint8_t* packets, std::size_t count) {
        const std::uint16_t pid = Pid;
        if (pid == 0) return;
        for (; count > 0; --count, packets += 188)
            if ((((packets[1] << 8) | packets[2]) & 0x1FFF) == pid) InputFollowedPacket(packets);
    }

    // Bytes of the audio elementary stream, in chunks of any size: MPEG-1 Layer II, or AAC in
    // ADTS or LOAS frames, recognised by its first confirmed frame.
    void InputAudio(const std::uint8_t* bytes, std::size_t count) {
        if (Pid == 0) return;
        if (FrameReceived >= 4 && FrameReceived + count < Pending.Length) {
            // Inside a frame that an earlier input began, as most packets are.
            KeepFrameBytes(bytes, count);
            return;
        }
        if (Format != TAudioFormat::Mpeg) {
            InputOtherAudio(bytes, count);
            return;
        }
        InputFrameBytes(bytes, count);
    }

    const std::string& RadioText() const { return RadioText_; }
    // The last RadioText as received, one character per position up to the 0x0D; RT+ markers
    // count positions in this text.
    const std::string& ReceivedText() const { return ReceivedText_; }
    std::int64_t PlayTime() const { return PlayTime_; }
    const TRTPlus& RTPlus() const { return RTPlus_; }

private:
    friend int DecodeRTPlus(TRDSParser& parser, int k);

    // The RDS bytes of a frame lie in its last 258 bytes: the 0xFD marker, the count, up to
    // 255 bytes and the byte that a stuffing escape at their end takes.
    static constexpr std::size_t kRdsTailSize = 258;

    void InputFollowedPacket(const std::uint8_t* p);
    void InputFrameBytes(const std::uint8_t* data, std::size_t count);
    void Reset();
    // Finds a confirmed frame start in the buffer and walks the frames from it.
    void SyncInBuffer();
    // Walks whole frames from pos while they lie in [0, len); returns where the walk stopped.
    std::size_t WalkFrames(const std::uint8_t* p, std::size_t len, std::size_t pos);
    // Takes input for a frame that the end of an earlier input cut off, and walks it once
    // complete; consumes the bytes it takes.
    void ContinueFrame(const std::uint8_t*& data, std::size_t& count);
    // The next count bytes of the cut-off frame, its header read: keeps those of its tail.
    void KeepFrameBytes(const std::uint8_t* bytes, std::size_t count) {
        const std::size_t end = FrameReceived + count;
        if (end > TailFrom) {
            const std::size_t from = std::max(FrameReceived, TailFrom);
            std::memcpy(AudioBuffer + AudioFill, bytes + (from - FrameReceived), end - from);
            AudioFill += end - from;
        }
        FrameReceived = end;
    }
    void ExtractRds(const std::uint8_t* f, int length);
    // The RDS byte stream into UECP frames: `at(k)` is its k-th byte, a stuffing escape may
    // take its byte from below `escapeLimit`.
    template <typename TByteAt> void AssembleUecp(int count, int escapeLimit, TByteAt at);
    // Recognises the stream's format, and walks AAC streams.
    void InputOtherAudio(const std::uint8_t* data, std::size_t count);
    void ProcessAacFrame(const TAacFrame& frame);
    void WalkMessages();
    int DecodeRadioText(int k);

    std::uint8_t LastContinuity = 255;
    // Payload bytes left in the current PES packet; kPesUnbounded for a packet of length 0.
    static constexpr std::int32_t kPesUnbounded = INT32_MAX;
    std::int32_t PesRemaining = 0;
    std::uint8_t AudioBuffer[AudioBufferSize];
    std::size_t AudioFill = 0;
    bool Synced = false;
    // While synced: bytes received of the frame that the end of an input cut off, and its
    // step once its header is complete. AudioBuffer holds its header and its tail.
    std::size_t FrameReceived = 0;
    TFrameStep Pending;
    std::size_t TailFrom = 4; // the first byte of Pending's tail that is kept
    TAudioFormat Format = TAudioFormat::Unknown;
    std::vector<std::uint8_t> SearchBuffer; // input while the format is not yet known
    std::unique_ptr<TAacStream> Aac;
    std::int64_t AacStartTime = 0; // play time when the current AAC sampling rate began
    std::int64_t AacSamples = 0;   // samples since then
    int AacRate = 0;
    std::uint8_t UecpFrame[UecpFrameSize];
    int UecpLength = 0;
    std::string RadioText_;
    std::string ReceivedText_;
    std::int64_t PlayTime_ = 0;
    TRTPlus RTPlus_;
};

} // namespace quillon
