// Feeds arbitrary bytes to the RDS parser as audio and as transport stream packets, whole
// and in chunks, and checks that the events and the frames handed out for cutting do not depend
// on the chunk sizes, and that the frame stage alone (no RDS read) gives the same frames and
// play time; each frame's loudness is read from a copy of its exact size.
#include "core/audio/AudioFramer.h"
#include "core/audio/FrameLoudness.h"
#include "core/rds/RDSParser.h"
#include "core/ts/PesDemux.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

struct Event {
    std::string text;
    std::int64_t time;
    quillon::TRTPlus rtplus;
    bool operator==(const Event&) const = default;
};

struct Frame {
    std::vector<std::uint8_t> bytes;
    std::int64_t start;
    bool operator==(const Frame&) const = default;
};

// Checks a frame and keeps a copy of it.
void Keep(std::vector<Frame>& frames, const std::uint8_t* f, std::size_t length,
          std::int64_t start) {
    if (length == 0 || (!frames.empty() && start < frames.back().start)) std::abort();
    const std::vector<std::uint8_t> copy(f, f + length);
    const auto n = static_cast<int>(length);
    for (const double e :
         {quillon::Layer2FrameEnergy(copy.data(), n), quillon::AacFrameEnergy(copy.data(), n)})
        if (!(e >= -1) || std::isinf(e)) std::abort();
    frames.push_back({copy, start});
}

struct Recorder {
    quillon::TRDSParser parser;
    std::vector<Event> events;
    std::vector<Frame> frames;
    explicit Recorder(std::uint16_t pid) {
        parser.Pid = pid;
        parser.OnFrame = [this](const std::uint8_t* f, int length, std::int64_t start) {
            if (length <= 0) std::abort();
            Keep(frames, f, static_cast<std::size_t>(length), start);
        };
        parser.OnRadioText = [this](quillon::TRDSParser& p) {
            events.push_back({p.RadioText(), p.PlayTime(), {}});
        };
        parser.OnRTPlus = [this](quillon::TRDSParser& p) {
            events.push_back({"", p.PlayTime(), p.RTPlus()});
        };
    }
};

// The frame stage alone, behind the transport stream stage: the frames without the RDS.
struct FrameRecorder {
    quillon::TAudioFramer framer;
    quillon::TPesDemux pes{framer};
    std::vector<Frame> frames;
    explicit FrameRecorder(std::uint16_t pid) {
        pes.Pid = pid;
        framer.OnFrame = [this](const quillon::TAudioFrame& f) {
            Keep(frames, f.Data, f.Length, f.StartMs);
        };
    }
    bool SameAs(const Recorder& r) const {
        return frames == r.frames && framer.PlayTimeMs() == r.parser.PlayTime();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t chunk = 1 + data[0] * 7u;
    const bool ts = data[1] & 1;
    data += 2;
    size -= 2;
    if (ts) {
        // Packets of whatever PID the first packet carries, each packet copied alone so that
        // a read past its 188 bytes is caught.
        const std::uint16_t pid =
            size >= 3 ? static_cast<std::uint16_t>(((data[1] << 8) | data[2]) & 0x1FFF) : 1;
        Recorder r(pid == 0 ? 1 : pid);
        FrameRecorder framesOnly(pid == 0 ? 1 : pid);
        for (std::size_t at = 0; at + 188 <= size; at += 188) {
            std::vector<std::uint8_t> packet(data + at, data + at + 188);
            r.parser.InputTSPacket(packet.data());
            framesOnly.pes.InputPackets(packet.data(), 1);
        }
        if (!framesOnly.SameAs(r)) std::abort();
        return 0;
    }
    Recorder whole(quillon::TRDSParser::kElementaryStreamPid);
    whole.parser.InputAudio(data, size);
    Recorder chunked(quillon::TRDSParser::kElementaryStreamPid);
    for (std::size_t at = 0; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        std::vector<std::uint8_t> part(data + at, data + at + n);
        chunked.parser.InputAudio(part.data(), n);
    }
    if (!(whole.events == chunked.events) || !(whole.frames == chunked.frames) ||
        whole.parser.PlayTime() != chunked.parser.PlayTime())
        std::abort();
    FrameRecorder framesOnly(quillon::TRDSParser::kElementaryStreamPid);
    framesOnly.framer.Input(data, size);
    if (!framesOnly.SameAs(whole)) std::abort();
    return 0;
}
