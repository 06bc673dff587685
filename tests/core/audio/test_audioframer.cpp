// The frame stage: the frames, their start times and their ancillary data do not depend on where
// the input is cut, nor on whether the frames are kept whole.
#include "core/audio/AudioFramer.h"

#include "core/ts/PesDemux.h"
#include "tools/rdsgen/RdsGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace quillon;
namespace rg = quillon::rdsgen;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct TWalk {
    std::vector<Bytes> Frames;
    std::vector<std::int64_t> Starts;
    std::vector<Bytes> Ancillary; // MPEG audio: the part of a frame's end that can hold RDS
    std::vector<bool> Walked;
    std::int64_t PlayTimeMs = 0;
    bool operator==(const TWalk&) const = default;
};

// Walks the stream in two pieces cut at `cut`; with `whole`, the frames are kept whole.
TWalk Walk(const Bytes& stream, std::size_t cut, bool whole) {
    TWalk walk;
    TAudioFramer framer;
    if (whole)
        framer.OnFrame = [&walk](const TAudioFrame& f) {
            walk.Frames.emplace_back(f.Data, f.Data + f.Length);
            walk.Starts.push_back(f.StartMs);
        };
    framer.OnAncillaryData = [&walk](const TAncillaryData& d) {
        const std::size_t keep = d.Format == TAudioFormat::Mpeg
                                     ? std::min(d.Length, TAudioFramer::kMpegTailSize)
                                     : d.Length;
        walk.Ancillary.emplace_back(d.Bytes + d.Length - keep, d.Bytes + d.Length);
        walk.Walked.push_back(d.Walked);
    };
    framer.Input(stream.data(), cut);
    framer.Input(stream.data() + cut, stream.size() - cut);
    walk.PlayTimeMs = framer.PlayTimeMs();
    return walk;
}

rg::TProgram Programme(rg::TCodec codec, int kbps) {
    rg::TProgram p;
    p.Audio.Codec = codec;
    p.Audio.BitrateKbps = kbps;
    p.Audio.RdsBytesPerFrame = 40;
    p.Events = rg::ParseScript("every 00:00.2 rt Radio Isartal - die Welle fürs Oberland\n").Events;
    return p;
}

// The elementary stream of a transport stream's PID, as the PES stage hands it out.
Bytes Payload(const Bytes& ts, std::uint16_t pid) {
    struct TCollect final : TPesHandler {
        Bytes Es;
        void OnPesPayload(const std::uint8_t* bytes, std::size_t count) override {
            Es.insert(Es.end(), bytes, bytes + count);
        }
        void OnPesLoss() override { ADD_FAILURE() << "no packet is lost"; }
    } collect;
    TPesDemux pes(collect);
    pes.Pid = pid;
    pes.InputPackets(ts.data(), ts.size() / TPesDemux::kPacketSize);
    return collect.Es;
}

} // namespace

TEST(AudioFramer, FramesDoNotDependOnWhereTheInputIsCut) {
    // Layer II with frames longer than the kept tail, behind garbage and with a damaged header;
    // ADTS behind garbage with a block that cannot be walked; LOAS out of a transport stream.
    rg::TFaults faults;
    faults.GarbageBytes = 333;
    faults.CorruptHeaders = {{0, 5}};
    const Bytes mpeg = rg::MakeMp2(Programme(rg::TCodec::Mp2, 256), {600, 0}, faults).Data;
    faults.CorruptHeaders.clear();
    faults.DamagedBlocks = {{0, 4}};
    const rg::TProgram aac = Programme(rg::TCodec::Aac, 96);
    const Bytes adts = rg::MakeAac(aac, {600, 0}, faults).Data;
    rg::TProgram latm = aac;
    latm.StreamType = 0x11;
    const Bytes loas = Payload(rg::MakeTs({latm}, {600, 0}).Data, latm.Pid);
    for (const Bytes* stream : std::array<const Bytes*, 3>{&mpeg, &adts, &loas}) {
        const TWalk reference = Walk(*stream, stream->size(), true);
        ASSERT_GT(reference.Frames.size(), 20u);
        // Every cut in the first frames (behind the garbage, at each offset of a frame), then
        // some further on.
        for (std::size_t cut = 0; cut < stream->size(); cut += cut < 2000 ? 1 : 211) {
            ASSERT_EQ(Walk(*stream, cut, true), reference) << "cut at " << cut;
            TWalk tails = Walk(*stream, cut, false);
            tails.Frames = reference.Frames;
            tails.Starts = reference.Starts;
            ASSERT_EQ(tails, reference) << "frames not kept, cut at " << cut;
        }
    }
}
