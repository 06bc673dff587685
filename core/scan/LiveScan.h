// A scan fed piece by piece while a recording arrives (a file still being written, a pipe): the
// records as they become known, equal to those of a scan of the finished file.
#pragma once

#include "core/rds/RDSParser.h"
#include "core/rds/RdsData.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon {

class TLiveScan {
public:
    enum class TInput {
        Audio,           // MPEG audio, ADTS or LOAS, as an .mp2 or .aac file is scanned
        TransportStream, // as a .ts file is scanned
        Detect,          // a transport stream when the input has its packet sync, else audio
    };

    // pid: the audio PID of a transport stream; none: the first audio PID found, as the scan
    // of a file takes it.
    TLiveScan(TInput input, std::optional<std::uint16_t> pid);
    TLiveScan(const TLiveScan&) = delete; // the parser calls back into it
    TLiveScan& operator=(const TLiveScan&) = delete;

    // The next bytes of the recording, cut anywhere (in a frame, a packet or a message).
    void Input(const std::uint8_t* data, std::size_t count);
    // The recording ends: its newest record is complete too.
    void Finish();

    const TRecordList& Records() const { return records_; }
    // The records that can no longer change: all but the newest, to which RT+ may still come;
    // all once finished.
    std::size_t CompleteRecords() const {
        return finished_ || records_.empty() ? records_.size() : records_.size() - 1;
    }
    // The play time of the audio frames walked so far.
    std::int64_t PlayTime() const { return parser_.PlayTime(); }
    // Whether the input is a transport stream; with Detect known once enough bytes came.
    bool IsTransportStream() const { return kind_ == TInput::TransportStream; }
    // The followed PID of a transport stream, once known.
    std::optional<std::uint16_t> Pid() const;
    // No audio PID came within the packets where a file's scan looks for one.
    bool NoAudioPid() const { return noAudioPid_; }

private:
    void InputPackets(const std::uint8_t* data, std::size_t count);
    void Detect(const std::uint8_t* data, std::size_t count, bool end);
    void InputBytes(const std::uint8_t* data, std::size_t count);

    TInput kind_;
    TRDSParser parser_;
    TRecordList records_;
    bool finished_ = false;
    bool noAudioPid_ = false;
    std::vector<std::uint8_t> pending_; // bytes of an unfinished packet, or held for Detect
    std::size_t searched_ = 0;          // packets searched for the audio PID
};

} // namespace quillon
