// Scheduling of RDS messages into audio frames, and the bookkeeping of when each is complete.
#include "tools/rdsgen/RdsScheduler.h"

#include <algorithm>

namespace quillon::rdsgen::detail {
namespace {

// Turns timed events into an RDS byte stream and deals it out to audio frames. QueueDue takes due
// occurrences off the timeline, QueueGroup packs them into chunks, and TakeBytes cuts the chunks
// to each frame's budget and collects completed messages. Once the audio is written,
// FinishMessages compares those messages with the frame records. Frames must be requested in play
// order, and messages are built in sending order because RadioText, A/B flag and item toggle carry
// over from one to the next.
std::string TimeText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    std::string out =
        std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
    if (ms % 1000) out += "." + std::to_string(1000 + ms % 1000).substr(1);
    return out;
}

// Characters start..start+LengthMarker of a text, as RT+ markers select them.
std::string TagText(const std::string& text, const TRtPlusTag& tag) {
    // Marker 0 means no text here, not one character; marker 4 at start 3 selects the five
    // characters 3..7.
    if (tag.LengthMarker == 0) return {};
    // substr throws when the start lies past the end, hence the clamp; a length past the end is
    // just cut.
    const auto start = std::min<std::size_t>(static_cast<std::size_t>(tag.Start), text.size());
    return text.substr(start, static_cast<std::size_t>(tag.LengthMarker) + 1);
}

// The RDS characters of a RadioText message element as a receiver counts positions: the
// characters up to the 0x0D.
std::string SentCharacters(const std::vector<std::uint8_t>& element) {
    std::string chars;
    // The characters start at index 5, behind 0x0A, dsn, psn, the length and the flag byte.
    for (std::size_t i = 5; i < element.size() && element[i] != 0x0D; ++i)
        chars.push_back(static_cast<char>(element[i]));
    return chars;
}

} // namespace

TRdsScheduler::TRdsScheduler(const TProgram& program) : program_(program) {
    // Just the first occurrence of each event is entered; QueueDue adds the successor when it
    // takes one off, so endless repeats need no endless list.
    for (std::size_t i = 0; i < program.Events.size(); ++i) Push(i, 0, 0);
}

// Puts occurrence (loop, repeat) of an event on the timeline if it exists.
void TRdsScheduler::Push(std::size_t event, std::int64_t loop, std::int64_t repeat) {
    const TEvent& e = program_.Events[event];
    if (repeat > 0 && e.EveryMs <= 0) return;
    // The offset is relative to the loop start. With TimeMs 1000, EveryMs 500 and LoopMs 2000, the
    // offsets 1000 and 1500 pass and 2000 is rejected; loop 1 then yields 3000 and 3500.
    const std::int64_t offset = e.TimeMs + repeat * std::max<std::int64_t>(e.EveryMs, 0);
    if (repeat > 0 && e.UntilMs >= 0 && offset >= e.UntilMs) return;
    if (program_.LoopMs > 0 && offset >= program_.LoopMs) return;
    if (offset < 0) return;
    due_.push({offset + loop * program_.LoopMs, event, loop, repeat});
}

void TRdsScheduler::QueueDue(std::int64_t nowMs) {
    std::vector<std::size_t> group;
    // Several event times can fall due at one frame; each forms its own group and so its own UECP
    // frames.
    while (!due_.empty() && due_.top().Time <= nowMs) {
        const std::int64_t time = due_.top().Time;
        group.clear();
        while (!due_.empty() && due_.top().Time == time) {
            const TOccurrence o = due_.top();
            due_.pop();
            group.push_back(o.Event);
            Push(o.Event, o.Loop, o.Repeat + 1);
            // Repeat 0 alone starts the next loop. If later repeats did so too, the following loop
            // would hold duplicates.
            if (o.Repeat == 0 && program_.LoopMs > 0) Push(o.Event, o.Loop + 1, 0);
        }
        QueueGroup(group, time);
    }
}

void TRdsScheduler::QueueGroup(const std::vector<std::size_t>& events, std::int64_t timeMs) {
    for (std::size_t index : events) {
        const TEvent& e = program_.Events[index];
        TSentMessage sm;
        sm.Pid = program_.Pid;
        sm.Kind = e.Kind;
        sm.QueuedMs = timeMs;
        if (e.Kind == TEventKind::RdsBytes) {
            // Raw bytes stand outside UECP framing, so the messages collected before them must go
            // out first to keep the order.
            FlushFrame();
            sm.Status = TStatus::Unchecked;
            sm.Bytes = e.Bytes;
            TChunk chunk;
            chunk.Bytes = e.Bytes;
            chunk.Stuffed = false;
            chunk.Messages.push_back(std::move(sm));
            queue_.push_back(std::move(chunk));
            continue;
        }
        std::vector<std::uint8_t> m = BuildMessage(e, timeMs, sm);
        // The message field holds at most 255 bytes: 200 waiting plus 56 new ones would make 256,
        // so the 200 are sent as a frame of their own first.
        if (!field_.empty() && (!program_.Audio.Pack || field_.size() + m.size() > 255))
            FlushFrame();
        // A raw message may be anything, so what follows it in the same UECP frame cannot be
        // predicted either. FlushFrame clears the mark for the next frame.
        if (e.Kind == TEventKind::Message || fieldHasRaw_) sm.Status = TStatus::Unchecked;
        fieldHasRaw_ = fieldHasRaw_ || e.Kind == TEventKind::Message;
        field_.insert(field_.end(), m.begin(), m.end());
        sm.Bytes = std::move(m);
        fieldMessages_.push_back(std::move(sm));
    }
    FlushFrame();
}

void TRdsScheduler::FlushFrame() {
    if (fieldMessages_.empty()) return;
    TChunk chunk;
    chunk.Bytes = UecpFrame(field_, sequence_++, program_.Audio.UecpAddress);
    chunk.Messages = std::move(fieldMessages_);
    queue_.push_back(std::move(chunk));
    field_.clear();
    fieldMessages_.clear();
    fieldHasRaw_ = false;
}

TRtPlusTag TRdsScheduler::ResolveTag(const TRtPlusTag& tag, bool first, std::int64_t timeMs) const {
    TRtPlusTag out = tag;
    if (!tag.Find.empty()) {
        const std::string needle = RdsFromUtf8(tag.Find);
        // The search covers the RadioText built last, so an event using Find must come after its
        // RadioText.
        const std::size_t pos = haveRadioText_ ? radioText_.find(needle) : std::string::npos;
        if (pos == std::string::npos)
            throw std::runtime_error("RT+ text \"" + tag.Find + "\" at " + TimeText(timeMs) +
                                     " is not in the RadioText \"" +
                                     Utf8FromCp1252(ReceivedRadioText(radioText_)) + "\"");
        const std::size_t maxMarker = first ? 63 : 31;
        // A 10-character text found at position 5 gives Start 5 and marker 9. Tag 2 has a 5-bit
        // marker and so reaches 32 characters at most.
        if (pos > 63 || needle.size() - 1 > maxMarker)
            throw std::runtime_error("RT+ text \"" + tag.Find + "\" at " + TimeText(timeMs) +
                                     " does not fit the markers of tag " + (first ? "1" : "2"));
        out.Start = static_cast<int>(pos);
        out.LengthMarker = static_cast<int>(needle.size() - 1);
    }
    out.Type &= 0x3F;
    out.Start &= 0x3F;
    out.LengthMarker &= first ? 0x3F : 0x1F;
    return out;
}

std::vector<std::uint8_t> TRdsScheduler::BuildMessage(const TEvent& e, std::int64_t timeMs,
                                                      TSentMessage& sm) {
    switch (e.Kind) {
    case TEventKind::RadioText: {
        const std::string chars = e.Text.substr(0, 64);
        int ab = e.AbFlag;
        // Compared before CR and padding are added, so those alone do not flip the flag. An
        // explicit AbFlag becomes the base for the next automatic one.
        if (ab < 0) ab = haveRadioText_ && chars != radioText_ ? abFlag_ ^ 1 : abFlag_;
        abFlag_ = ab & 1;
        haveRadioText_ = true;
        radioText_ = chars;
        std::string sent = chars;
        // The order matters: 10 characters with both options become 10, the CR and 53 spaces.
        if (e.Cr && sent.size() < 64) sent += '\r';
        if (e.Pad && sent.size() < 64) sent.resize(64, ' ');
        sm.Text = ReceivedRadioText(sent);
        return RadioTextMessage(sent, ab, e.Dsn, e.Psn);
    }
    case TEventKind::RtPlus: {
        sm.Tag1 = ResolveTag(e.Tag1, true, timeMs);
        sm.Tag2 = ResolveTag(e.Tag2, false, timeMs);
        int toggle = e.ItemToggle;
        // Start is not part of the key, so the same text at another position counts as the same
        // item. The separators keep type and text from running together.
        const std::string key =
            std::to_string(sm.Tag1.Type) + "\x01" + TagText(radioText_, sm.Tag1) + "\x01" +
            std::to_string(sm.Tag2.Type) + "\x01" + TagText(radioText_, sm.Tag2);
        if (toggle < 0) toggle = haveItem_ && key != itemKey_ ? itemToggle_ ^ 1 : itemToggle_;
        itemToggle_ = toggle & 1;
        haveItem_ = true;
        itemKey_ = key;
        sm.ItemToggle = toggle & 1;
        sm.ItemRunning = e.ItemRunning & 1;
        sm.AppId = e.AppId;
        return RtPlusMessage(sm.Tag1, sm.Tag2, sm.ItemToggle, sm.ItemRunning, e.AppId);
    }
    case TEventKind::Message:
        if (e.Bytes.size() > 255) throw std::runtime_error("message longer than 255 bytes");
        return e.Bytes;
    case TEventKind::RdsBytes:
        break;
    }
    return {};
}

void TRdsScheduler::FillFrame(std::int64_t index, std::int64_t startMs, std::uint8_t* frame,
                              std::size_t length, bool corrupt) {
    TakeBytes(index, startMs, corrupt);
    // An empty tail still writes count 0 and 0xFD when the idle marker is on, even into a corrupt
    // frame.
    if (!tail_.empty() || program_.Audio.IdleMarker) WriteAncillaryTail(frame, length, tail_);
}

const std::vector<std::uint8_t>& TRdsScheduler::TakeBytes(std::int64_t index, std::int64_t startMs,
                                                          bool corrupt) {
    // Events are queued even for a corrupt frame; its budget of 0 just leaves them for later
    // frames.
    QueueDue(startMs);
    tail_.clear();
    std::size_t budget = corrupt ? 0 : static_cast<std::size_t>(program_.Audio.RdsBytesPerFrame);
    while (budget > 0 && !queue_.empty()) {
        TChunk& chunk = queue_.front();
        std::size_t take = std::min(budget, chunk.Bytes.size() - chunk.Pos);
        // A stuffing pair (0xFD and the byte after it) travels in one audio frame.
        if (chunk.Stuffed && chunk.Pos + take < chunk.Bytes.size() &&
            chunk.Bytes[chunk.Pos + take - 1] == 0xFD)
            --take;
        // If byte 8 of a budget of 8 is an escaping 0xFD, 7 bytes are taken. The next pass tries
        // the last byte, backs off to 0 and stops here, and the pair opens the next frame. This is
        // why the budget must be at least 2.
        if (take == 0) break;
        if (chunk.Pos == 0)
            for (TSentMessage& m : chunk.Messages) m.FirstFrame = index;
        tail_.insert(tail_.end(), chunk.Bytes.begin() + static_cast<std::ptrdiff_t>(chunk.Pos),
                     chunk.Bytes.begin() + static_cast<std::ptrdiff_t>(chunk.Pos + take));
        chunk.Pos += take;
        budget -= take;
        // All messages of a chunk complete together with its last byte. Those still queued when
        // the recording ends do not reach sent_.
        if (chunk.Pos == chunk.Bytes.size()) {
            for (TSentMessage& m : chunk.Messages) {
                m.Frame = index;
                sent_.push_back(std::move(m));
            }
            queue_.pop_front();
        }
    }
    return tail_;
}

void FinishMessages(std::vector<TSentMessage>& messages, const std::vector<TFrameRecord>& frames,
                    std::uint64_t fileSize, std::uint16_t pid, TProgramResult& program,
                    int aacSampleRate) {
    // An end offset of 0 marks a frame that was not written out, and one past the file size a
    // truncated frame.
    const auto arrived = [&](const TFrameRecord& f) {
        return f.EndOffset != 0 && f.EndOffset <= fileSize && !(f.Flags & kFrameLost);
    };
    // Corrupt frames are not excluded: they carry no RDS bytes, so a message spanning one
    // survives.
    const auto delivered = [&](const TFrameRecord& f) {
        return arrived(f) && !(f.Flags & kFrameDamaged);
    };
    const auto counted = [&](const TFrameRecord& f) {
        return arrived(f) && !(f.Flags & kFrameCorrupt);
    };
    std::int64_t countedFrames = 0;
    const auto count = [&](const TFrameRecord& f) {
        if (!counted(f)) return;
        ++countedFrames;
        // AAC time is computed afresh from the frame count so that rounding does not add up: at
        // 44100 Hz, 100 frames give 2321 ms, not 100 times 23.
        program.PlayTimeMs = aacSampleRate > 0 ? countedFrames * 1024 * 1000 / aacSampleRate
                                               : program.PlayTimeMs + f.DurationMs;
    };

    program.Pid = pid;
    program.Frames = static_cast<std::int64_t>(frames.size());
    program.PlayTimeMs = 0;
    std::size_t next = 0;  // frames before `next` are summed into PlayTimeMs
    std::string radioText; // what a receiver holds as its current RadioText
    std::string sentChars; // its characters as sent, which the RT+ markers count
    for (TSentMessage& m : messages) {
        m.Pid = pid;
        const auto last = static_cast<std::size_t>(m.Frame);
        // The sum includes the completing frame, so frame 4 of 24 ms frames gives 120 ms. It only
        // moves forward, which requires messages ordered by Frame.
        for (; next <= last && next < frames.size(); ++next) count(frames[next]);
        m.TimeMs = program.PlayTimeMs;
        m.EndOffset = last < frames.size() ? frames[last].EndOffset : 0;
        for (auto f = static_cast<std::size_t>(m.FirstFrame); f <= last; ++f)
            if (f >= frames.size() || !delivered(frames[f])) m.Status = TStatus::Lost;
        // A lost RadioText leaves the previous one in force, and later RT+ tags are cut from that.
        if (m.Status != TStatus::Ok) continue;

        if (m.Kind == TEventKind::RadioText) {
            radioText = m.Text;
            // Kept beside the cleaned text because trimming and collapsing spaces would shift the
            // marker positions.
            sentChars = SentCharacters(m.Bytes);
        } else if (m.Kind == TEventKind::RtPlus) {
            // Markers 0 and 0 are a dummy tag with an empty text; a tag ending past character
            // 63 drops the message. Tags are cut from the characters as sent, then cleaned.
            const auto fits = [](const TRtPlusTag& t) { return t.Start + t.LengthMarker - 1 < 63; };
            // Start 40 with marker 23 gives 62 and passes; marker 24 gives 63 and the message is
            // ignored.
            if (m.AppId != kRtPlusAppId || radioText.empty() || !fits(m.Tag1) || !fits(m.Tag2)) {
                m.Status = TStatus::Ignored;
            } else {
                m.Tag1Text = ReceivedRadioText(TagText(sentChars, m.Tag1));
                m.Tag2Text = ReceivedRadioText(TagText(sentChars, m.Tag2));
            }
        }
    }
    // Frames behind the last message still belong to the total play time.
    for (; next < frames.size(); ++next) count(frames[next]);
}

} // namespace quillon::rdsgen::detail
