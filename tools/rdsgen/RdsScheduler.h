// Turns a program's events into the RDS bytes of each audio frame: queues the messages as UECP
// frames when they fall due and hands out up to RdsBytesPerFrame bytes per audio frame.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

namespace quillon::rdsgen::detail {

enum TFrameFlags : std::uint8_t {
    kFrameCorrupt = 1, // header made invalid: a reader skips the frame
    kFrameLost = 2,    // bytes of the frame never reach a reader (dropped TS packet)
    kFrameDamaged = 4, // AAC block no reader can walk: its RDS bytes are lost, it still plays
};

// What the recording did with one audio frame.
struct TFrameRecord {
    std::uint64_t EndOffset =
        0; // file offset just past the frame (or its last TS packet); 0: never
    std::uint8_t DurationMs = 0;
    std::uint8_t Flags = 0;
};

class TRdsScheduler {
public:
    explicit TRdsScheduler(const TProgram& program);

    // Queues the events due by startMs, then writes the tail of frame `index` (whose ancillary
    // bytes are still zero). A corrupt frame gets no RDS bytes.
    void FillFrame(std::int64_t index, std::int64_t startMs, std::uint8_t* frame,
                   std::size_t length, bool corrupt);

    // Queues the events due by startMs and returns the RDS bytes that frame `index` carries, in
    // stream order; none for a corrupt frame.
    const std::vector<std::uint8_t>& TakeBytes(std::int64_t index, std::int64_t startMs,
                                               bool corrupt);

    // Messages whose stop byte has been handed out, in stream order.
    std::vector<TSentMessage>& Sent() { return sent_; }

private:
    struct TOccurrence {
        std::int64_t Time;
        std::size_t Event;
        std::int64_t Loop;   // loop iteration
        std::int64_t Repeat; // repetition within the iteration
        bool operator>(const TOccurrence& o) const {
            return Time != o.Time ? Time > o.Time : Event > o.Event;
        }
    };
    struct TChunk {
        std::vector<std::uint8_t> Bytes;
        std::size_t Pos = 0;
        bool Stuffed = true; // a UECP frame: never split 0xFD from the byte after it
        std::vector<TSentMessage> Messages;
    };

    void Push(std::size_t event, std::int64_t loop, std::int64_t repeat);
    void QueueDue(std::int64_t nowMs);
    void QueueGroup(const std::vector<std::size_t>& events, std::int64_t timeMs);
    void FlushFrame();
    std::vector<std::uint8_t> BuildMessage(const TEvent& e, std::int64_t timeMs, TSentMessage& sm);
    TRtPlusTag ResolveTag(const TRtPlusTag& tag, bool first, std::int64_t timeMs) const;

    const TProgram& program_;
    std::priority_queue<TOccurrence, std::vector<TOccurrence>, std::greater<>> due_;
    std::deque<TChunk> queue_;
    std::vector<TSentMessage> sent_;
    std::vector<std::uint8_t> tail_;

    // UECP frame being put together
    std::vector<std::uint8_t> field_;
    std::vector<TSentMessage> fieldMessages_;
    bool fieldHasRaw_ = false;
    std::uint8_t sequence_ = 0;

    // State that automatic flags follow
    bool haveRadioText_ = false;
    std::string radioText_; // RDS characters of the RadioText sent last
    int abFlag_ = 0;
    bool haveItem_ = false;
    std::string itemKey_;
    int itemToggle_ = 0;
};

// Fills in time, status, offsets and the receiver's view of each message from the frame records.
// With an AAC sampling rate, play time is (counted frames * 1024 * 1000) div rate instead of the
// sum of the frames' durations.
void FinishMessages(std::vector<TSentMessage>& messages, const std::vector<TFrameRecord>& frames,
                    std::uint64_t fileSize, std::uint16_t pid, TProgramResult& program,
                    int aacSampleRate = 0);

} // namespace quillon::rdsgen::detail
