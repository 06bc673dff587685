// Turns a program's events into the RDS bytes of each audio frame: queues the messages as UECP
// frames when they fall due and hands out up to rdsBytesPerFrame bytes per audio frame.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <deque>
#include <queue>
#include <vector>

namespace quillon::rdsgen::detail {

enum FrameFlags : std::uint8_t {
    kFrameCorrupt = 1, // header made invalid: a reader skips the frame
    kFrameLost = 2,    // bytes of the frame never reach a reader (dropped TS packet)
    kFrameDamaged = 4, // AAC block no reader can walk: its RDS bytes are lost, it still plays
};

// What the recording did with one audio frame.
struct FrameRecord {
    std::uint64_t endOffset =
        0; // file offset just past the frame (or its last TS packet); 0: never
    std::uint8_t durationMs = 0;
    std::uint8_t flags = 0;
};

class RdsScheduler {
public:
    explicit RdsScheduler(const Program& program);

    // Queues the events due by startMs, then writes the tail of frame `index` (whose ancillary
    // bytes are still zero). A corrupt frame gets no RDS bytes.
    void fillFrame(std::int64_t index, std::int64_t startMs, std::uint8_t* frame,
                   std::size_t length, bool corrupt);

    // Queues the events due by startMs and returns the RDS bytes that frame `index` carries, in
    // stream order; none for a corrupt frame.
    const std::vector<std::uint8_t>& takeBytes(std::int64_t index, std::int64_t startMs,
                                               bool corrupt);

    // Messages whose stop byte has been handed out, in stream order.
    std::vector<SentMessage>& sent() { return sent_; }

private:
    struct Occurrence {
        std::int64_t time;
        std::size_t event;
        std::int64_t loop;   // loop iteration
        std::int64_t repeat; // repetition within the iteration
        bool operator>(const Occurrence& o) const {
            return time != o.time ? time > o.time : event > o.event;
        }
    };
    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::size_t pos = 0;
        bool stuffed = true; // a UECP frame: never split 0xFD from the byte after it
        std::vector<SentMessage> messages;
    };

    void push(std::size_t event, std::int64_t loop, std::int64_t repeat);
    void queueDue(std::int64_t nowMs);
    void queueGroup(const std::vector<std::size_t>& events, std::int64_t timeMs);
    void flushFrame();
    std::vector<std::uint8_t> buildMessage(const Event& e, std::int64_t timeMs, SentMessage& sm);
    RtPlusTag resolveTag(const RtPlusTag& tag, bool first, std::int64_t timeMs) const;

    const Program& program_;
    std::priority_queue<Occurrence, std::vector<Occurrence>, std::greater<>> due_;
    std::deque<Chunk> queue_;
    std::vector<SentMessage> sent_;
    std::vector<std::uint8_t> tail_;

    // UECP frame being put together
    std::vector<std::uint8_t> field_;
    std::vector<SentMessage> fieldMessages_;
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
void finishMessages(std::vector<SentMessage>& messages, const std::vector<FrameRecord>& frames,
                    std::uint64_t fileSize, std::uint16_t pid, ProgramResult& program,
                    int aacSampleRate = 0);

} // namespace quillon::rdsgen::detail
