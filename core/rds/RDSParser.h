// Incremental RDS decoder: transport stream packets or MPEG audio bytes in, RadioText and
// RT+ events out through two callbacks.
#pragma once

#include "core/audio/AudioFramer.h"
#include "core/rds/RTPlus.h"
#include "core/ts/PesDemux.h"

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

class TRDSParser final : private TPesHandler {
public:
    using TCallback = std::function<void(TRDSParser&)>;

    static constexpr int UecpFrameSize = 263;
    static constexpr std::uint16_t ElementaryStreamPid = 8190;

    TRDSParser();
    TRDSParser(const TRDSParser&) = delete;
    TRDSParser& operator=(const TRDSParser&) = delete;

    std::uint16_t Pid = 0; // 0 = inactive; the TS PID to follow, any non-zero value for audio input
    TCallback OnRadioText;
    TCallback OnRTPlus;
    // Every audio frame walked: its bytes (valid during the call), its length and the play time
    // in ms at its start, as PlayTime counts it. AAC comes as ADTS frames: those of the stream,
    // or each raw data block of a LATM frame behind an ADTS header. Set before the first input.
    // Whoever needs the frames without the RDS takes them from TAudioFramer.
    std::function<void(const std::uint8_t* frame, int length, std::int64_t startMs)> OnFrame;

    // One 188-byte transport stream packet. Packets of other PIDs cost one comparison.
    void InputTSPacket(const std::uint8_t* packet) { InputTSPackets(packet, 1); }
    // `count` packets back to back.
    void InputTSPackets(const std::uint8_t* packets, std::size_t count) {
        if (Pid == 0) return;
        Connect();
        pes_.Pid = Pid;
        pes_.InputPackets(packets, count);
    }

    // Bytes of the audio elementary stream, in chunks of any size: MPEG-1 Layer II, or AAC in
    // ADTS or LOAS frames, recognised by its first confirmed frame.
    void InputAudio(const std::uint8_t* bytes, std::size_t count) {
        if (Pid == 0) return;
        Connect();
        framer_.Input(bytes, count);
    }

    const std::string& RadioText() const { return RadioText_; }
    // The last RadioText as received, one character per position up to the 0x0D; RT+ markers
    // count positions in this text.
    const std::string& ReceivedText() const { return ReceivedText_; }
    std::int64_t PlayTime() const { return framer_.PlayTimeMs(); }
    const TRTPlus& RTPlus() const { return RTPlus_; }

private:
    friend int DecodeRTPlus(TRDSParser& parser, int k);

    void OnPesPayload(const std::uint8_t* bytes, std::size_t count) override {
        framer_.Input(bytes, count);
    }
    void OnPesLoss() override;
    // Hands the frames to OnFrame once it is set.
    void Connect() {
        if (OnFrame && !framer_.OnFrame)
            framer_.OnFrame = [this](const TAudioFrame& f) {
                OnFrame(f.Data, static_cast<int>(f.Length), f.StartMs);
            };
    }
    void InputAncillaryData(const TAncillaryData& data);
    void ExtractRds(const std::uint8_t* f, int length);
    // The RDS byte stream into UECP frames: `at(k)` is its k-th byte, a stuffing escape may
    // take its byte from below `escapeLimit`.
    template <typename TByteAt> void AssembleUecp(int count, int escapeLimit, TByteAt at);
    void WalkMessages();
    int DecodeRadioText(int k);

    TPesDemux pes_{*this};
    TAudioFramer framer_;
    std::uint8_t UecpFrame[UecpFrameSize];
    int UecpLength = 0;
    std::string RadioText_;
    std::string ReceivedText_;
    TRTPlus RTPlus_;
};

} // namespace quillon
