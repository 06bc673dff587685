// Scheduling of RDS messages into audio frames, and the bookkeeping of when each is complete.
#include "tools/rdsgen/RdsScheduler.h"

#include <algorithm>

namespace quillon::rdsgen::detail {
namespace {

std::string timeText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    std::string out =
        std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
    if (ms % 1000) out += "." + std::to_string(1000 + ms % 1000).substr(1);
    return out;
}

// Characters start..start+lengthMarker of a text, as RT+ markers select them.
std::string tagText(const std::string& text, const RtPlusTag& tag) {
    if (tag.lengthMarker == 0) return {};
    const auto start = std::min<std::size_t>(static_cast<std::size_t>(tag.start), text.size());
    return text.substr(start, static_cast<std::size_t>(tag.lengthMarker) + 1);
}

// The RDS characters of a RadioText message element as a receiver counts positions: the
// characters up to the 0x0D.
std::string sentCharacters(const std::vector<std::uint8_t>& element) {
    std::string chars;
    for (std::size_t i = 5; i < element.size() && element[i] != 0x0D; ++i)
        chars.push_back(static_cast<char>(element[i]));
    return chars;
}

} // namespace

RdsScheduler::RdsScheduler(const Program& program) : program_(program) {
    for (std::size_t i = 0; i < program.events.size(); ++i) push(i, 0, 0);
}

// Puts occurrence (loop, repeat) of an event on the timeline if it exists.
void RdsScheduler::push(std::size_t event, std::int64_t loop, std::int64_t repeat) {
    const Event& e = program_.events[event];
    if (repeat > 0 && e.everyMs <= 0) return;
    const std::int64_t offset = e.timeMs + repeat * std::max<std::int64_t>(e.everyMs, 0);
    if (repeat > 0 && e.untilMs >= 0 && offset >= e.untilMs) return;
    if (program_.loopMs > 0 && offset >= program_.loopMs) return;
    if (offset < 0) return;
    due_.push({offset + loop * program_.loopMs, event, loop, repeat});
}

void RdsScheduler::queueDue(std::int64_t nowMs) {
    std::vector<std::size_t> group;
    while (!due_.empty() && due_.top().time <= nowMs) {
        const std::int64_t time = due_.top().time;
        group.clear();
        while (!due_.empty() && due_.top().time == time) {
            const Occurrence o = due_.top();
            due_.pop();
            group.push_back(o.event);
            push(o.event, o.loop, o.repeat + 1);
            if (o.repeat == 0 && program_.loopMs > 0) push(o.event, o.loop + 1, 0);
        }
        queueGroup(group, time);
    }
}

void RdsScheduler::queueGroup(const std::vector<std::size_t>& events, std::int64_t timeMs) {
    for (std::size_t index : events) {
        const Event& e = program_.events[index];
        SentMessage sm;
        sm.pid = program_.pid;
        sm.kind = e.kind;
        sm.queuedMs = timeMs;
        if (e.kind == EventKind::RdsBytes) {
            flushFrame();
            sm.status = Status::Unchecked;
            sm.bytes = e.bytes;
            Chunk chunk;
            chunk.bytes = e.bytes;
            chunk.stuffed = false;
            chunk.messages.push_back(std::move(sm));
            queue_.push_back(std::move(chunk));
            continue;
        }
        std::vector<std::uint8_t> m = buildMessage(e, timeMs, sm);
        if (!field_.empty() && (!program_.audio.pack || field_.size() + m.size() > 255))
            flushFrame();
        if (e.kind == EventKind::Message || fieldHasRaw_) sm.status = Status::Unchecked;
        fieldHasRaw_ = fieldHasRaw_ || e.kind == EventKind::Message;
        field_.insert(field_.end(), m.begin(), m.end());
        sm.bytes = std::move(m);
        fieldMessages_.push_back(std::move(sm));
    }
    flushFrame();
}

void RdsScheduler::flushFrame() {
    if (fieldMessages_.empty()) return;
    Chunk chunk;
    chunk.bytes = uecpFrame(field_, sequence_++, program_.audio.uecpAddress);
    chunk.messages = std::move(fieldMessages_);
    queue_.push_back(std::move(chunk));
    field_.clear();
    fieldMessages_.clear();
    fieldHasRaw_ = false;
}

RtPlusTag RdsScheduler::resolveTag(const RtPlusTag& tag, bool first, std::int64_t timeMs) const {
    RtPlusTag out = tag;
    if (!tag.find.empty()) {
        const std::string needle = rdsFromUtf8(tag.find);
        const std::size_t pos = haveRadioText_ ? radioText_.find(needle) : std::string::npos;
        if (pos == std::string::npos)
            throw std::runtime_error("RT+ text \"" + tag.find + "\" at " + timeText(timeMs) +
                                     " is not in the RadioText \"" +
                                     utf8FromCp1252(receivedRadioText(radioText_)) + "\"");
        const std::size_t maxMarker = first ? 63 : 31;
        if (pos > 63 || needle.size() - 1 > maxMarker)
            throw std::runtime_error("RT+ text \"" + tag.find + "\" at " + timeText(timeMs) +
                                     " does not fit the markers of tag " + (first ? "1" : "2"));
        out.start = static_cast<int>(pos);
        out.lengthMarker = static_cast<int>(needle.size() - 1);
    }
    out.type &= 0x3F;
    out.start &= 0x3F;
    out.lengthMarker &= first ? 0x3F : 0x1F;
    return out;
}

std::vector<std::uint8_t> RdsScheduler::buildMessage(const Event& e, std::int64_t timeMs,
                                                     SentMessage& sm) {
    switch (e.kind) {
    case EventKind::RadioText: {
        const std::string chars = e.text.substr(0, 64);
        int ab = e.abFlag;
        if (ab < 0) ab = haveRadioText_ && chars != radioText_ ? abFlag_ ^ 1 : abFlag_;
        abFlag_ = ab & 1;
        haveRadioText_ = true;
        radioText_ = chars;
        std::string sent = chars;
        if (e.cr && sent.size() < 64) sent += '\r';
        if (e.pad && sent.size() < 64) sent.resize(64, ' ');
        sm.text = receivedRadioText(sent);
        return radioTextMessage(sent, ab, e.dsn, e.psn);
    }
    case EventKind::RtPlus: {
        sm.tag1 = resolveTag(e.tag1, true, timeMs);
        sm.tag2 = resolveTag(e.tag2, false, timeMs);
        int toggle = e.itemToggle;
        const std::string key =
            std::to_string(sm.tag1.type) + "\x01" + tagText(radioText_, sm.tag1) + "\x01" +
            std::to_string(sm.tag2.type) + "\x01" + tagText(radioText_, sm.tag2);
        if (toggle < 0) toggle = haveItem_ && key != itemKey_ ? itemToggle_ ^ 1 : itemToggle_;
        itemToggle_ = toggle & 1;
        haveItem_ = true;
        itemKey_ = key;
        sm.itemToggle = toggle & 1;
        sm.itemRunning = e.itemRunning & 1;
        sm.appId = e.appId;
        return rtPlusMessage(sm.tag1, sm.tag2, sm.itemToggle, sm.itemRunning, e.appId);
    }
    case EventKind::Message:
        if (e.bytes.size() > 255) throw std::runtime_error("message longer than 255 bytes");
        return e.bytes;
    case EventKind::RdsBytes:
        break;
    }
    return {};
}

void RdsScheduler::fillFrame(std::int64_t index, std::int64_t startMs, std::uint8_t* frame,
                             std::size_t length, bool corrupt) {
    takeBytes(index, startMs, corrupt);
    if (!tail_.empty() || program_.audio.idleMarker) writeAncillaryTail(frame, length, tail_);
}

const std::vector<std::uint8_t>& RdsScheduler::takeBytes(std::int64_t index, std::int64_t startMs,
                                                         bool corrupt) {
    queueDue(startMs);
    tail_.clear();
    std::size_t budget = corrupt ? 0 : static_cast<std::size_t>(program_.audio.rdsBytesPerFrame);
    while (budget > 0 && !queue_.empty()) {
        Chunk& chunk = queue_.front();
        std::size_t take = std::min(budget, chunk.bytes.size() - chunk.pos);
        // A stuffing pair (0xFD and the byte after it) travels in one audio frame.
        if (chunk.stuffed && chunk.pos + take < chunk.bytes.size() &&
            chunk.bytes[chunk.pos + take - 1] == 0xFD)
            --take;
        if (take == 0) break;
        if (chunk.pos == 0)
            for (SentMessage& m : chunk.messages) m.firstFrame = index;
        tail_.insert(tail_.end(), chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.pos),
                     chunk.bytes.begin() + static_cast<std::ptrdiff_t>(chunk.pos + take));
        chunk.pos += take;
        budget -= take;
        if (chunk.pos == chunk.bytes.size()) {
            for (SentMessage& m : chunk.messages) {
                m.frame = index;
                sent_.push_back(std::move(m));
            }
            queue_.pop_front();
        }
    }
    return tail_;
}

void finishMessages(std::vector<SentMessage>& messages, const std::vector<FrameRecord>& frames,
                    std::uint64_t fileSize, std::uint16_t pid, ProgramResult& program,
                    int aacSampleRate) {
    const auto arrived = [&](const FrameRecord& f) {
        return f.endOffset != 0 && f.endOffset <= fileSize && !(f.flags & kFrameLost);
    };
    const auto delivered = [&](const FrameRecord& f) {
        return arrived(f) && !(f.flags & kFrameDamaged);
    };
    const auto counted = [&](const FrameRecord& f) {
        return arrived(f) && !(f.flags & kFrameCorrupt);
    };
    std::int64_t countedFrames = 0;
    const auto count = [&](const FrameRecord& f) {
        if (!counted(f)) return;
        ++countedFrames;
        program.playTimeMs = aacSampleRate > 0 ? countedFrames * 1024 * 1000 / aacSampleRate
                                               : program.playTimeMs + f.durationMs;
    };

    program.pid = pid;
    program.frames = static_cast<std::int64_t>(frames.size());
    program.playTimeMs = 0;
    std::size_t next = 0;  // frames before `next` are summed into playTimeMs
    std::string radioText; // what a receiver holds as its current RadioText
    std::string sentChars; // its characters as sent, which the RT+ markers count
    for (SentMessage& m : messages) {
        m.pid = pid;
        const auto last = static_cast<std::size_t>(m.frame);
        for (; next <= last && next < frames.size(); ++next) count(frames[next]);
        m.timeMs = program.playTimeMs;
        m.endOffset = last < frames.size() ? frames[last].endOffset : 0;
        for (auto f = static_cast<std::size_t>(m.firstFrame); f <= last; ++f)
            if (f >= frames.size() || !delivered(frames[f])) m.status = Status::Lost;
        if (m.status != Status::Ok) continue;

        if (m.kind == EventKind::RadioText) {
            radioText = m.text;
            sentChars = sentCharacters(m.bytes);
        } else if (m.kind == EventKind::RtPlus) {
            // Markers 0 and 0 are a dummy tag with an empty text; a tag ending past character
            // 63 drops the message. Tags are cut from the characters as sent, then cleaned.
            const auto fits = [](const RtPlusTag& t) { return t.start + t.lengthMarker - 1 < 63; };
            if (m.appId != kRtPlusAppId || radioText.empty() || !fits(m.tag1) || !fits(m.tag2)) {
                m.status = Status::Ignored;
            } else {
                m.tag1Text = receivedRadioText(tagText(sentChars, m.tag1));
                m.tag2Text = receivedRadioText(tagText(sentChars, m.tag2));
            }
        }
    }
    for (; next < frames.size(); ++next) count(frames[next]);
}

} // namespace quillon::rdsgen::detail
