// Incremental RDS decoder: transport stream packets or audio bytes in, RadioText and RT+ events
// out through two callbacks. It chains the four stages of a scan: TPesDemux (packets -> PES
// payload), TAudioFramer (bytes -> frames), TUecpAssembler (frames -> UECP frames) and
// TRadioTextDecoder (UECP -> RadioText and RT+).
#pragma once

#include "core/audio/AudioFramer.h"
#include "core/rds/RTPlus.h"
#include "core/rds/RadioTextDecoder.h"
#include "core/rds/UecpAssembler.h"
#include "core/ts/PesDemux.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quillon {

class TRDSParser final : private TPesHandler {
public:
    using TCallback = std::function<void(TRDSParser&)>;

    static constexpr std::uint16_t kElementaryStreamPid = 8190;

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
    // Every audio frame as the frame stage gives it, with its loudness when MeasureLoudness is
    // set (see TAudioFramer); in place of OnFrame. Set before the first input.
    std::function<void(const TAudioFrame&)> OnAudioFrame;
    bool MeasureLoudness = false;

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

    const std::string& RadioText() const { return decoder_.RadioText(); }
    // The last RadioText as received, one character per position up to the 0x0D; RT+ markers
    // count positions in this text.
    const std::string& ReceivedText() const { return decoder_.ReceivedText(); }
    // The play time in ms at the end of the last audio frame walked.
    std::int64_t PlayTime() const { return framer_.PlayTimeMs(); }
    const TRTPlus& RTPlus() const { return decoder_.RTPlus(); }

private:
    void OnPesPayload(const std::uint8_t* bytes, std::size_t count) override {
        framer_.Input(bytes, count);
    }
    void OnPesLoss() override;
    // Hands the frames to OnFrame once it is set.
    void Connect() {
        framer_.MeasureLoudness = MeasureLoudness;
        if (OnAudioFrame && !framer_.OnFrame) framer_.OnFrame = OnAudioFrame;
        if (OnFrame && !framer_.OnFrame)
            framer_.OnFrame = [this](const TAudioFrame& f) {
                OnFrame(f.Data, static_cast<int>(f.Length), f.StartMs);
            };
    }

    TPesDemux pes_{*this};
    TAudioFramer framer_;
    TUecpAssembler uecp_;
    TRadioTextDecoder decoder_;
};

} // namespace quillon
