// The decoder and the file scans on real recordings from the generator: every message the
// generator reports as receivable must come out with its exact play time and RT+ tags.
#include "core/audio/AudioFramer.h"
#include "core/rds/RDSParser.h"
#include "core/scan/Scan.h"
#include "core/ts/AudioPids.h"
#include "core/ts/PesDemux.h"

#include "tests/support/Printers.h"
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quillon;
namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;

namespace {

// A programme with everything the decoder has to get right: umlauts, 64-character texts,
// padding and CR endings, spaces inside, RT+ with tags cut by text, a foreign ODA message and
// a slogan repeated every 20 s.
const char* kScript = R"(end 02:00
every 00:20 rt Radio Isartal - die Welle fürs Oberland
00:01 rt Zoë Brückner - Grüße aus Tölz
00:01 rtplus artist="Zoë Brückner" title="Grüße aus Tölz"
00:07 rt[pad] "  Los Niños   del Río  -  Canción  "
00:07 rtplus title="Canción" artist="Los Niños   del Río"
00:15 rt[cr] Nachrichten: Unwetter über Bayern, Straßen gesperrt
00:15 rtplus InfoNews="Unwetter über Bayern" aid=1234
00:33 rt 0123456789012345678901234567890123456789012345678901234567890123
00:33 rtplus ItemTitle 60 3 ItemArtist 0 0
00:47 rt The Lakeside Five - Blue Morning
00:47 rtplus title="Blue Morning"
01:10 rt Wetter: 23 °C, sonnig
01:30 rt The Lakeside Five - Blue Morning
)";

// The records a receiver should produce for one program of a generated recording.
TRecordList Expected(const rg::TResult& result, std::uint16_t pid) {
    TRecordList records;
    // Messages of other programmes and those the generator marks as anything but Ok are left out,
    // so faults built into a recording shorten this list too. Files of plain audio are looked up
    // with pid 0.
    for (const rg::TSentMessage& m : result.Messages) {
        if (m.Pid != pid || m.Status != rg::TStatus::Ok) continue;
        if (m.Kind == rg::TEventKind::RadioText) {
            // Each RadioText opens a record with empty RT+ fields, so a text that comes twice
            // gives two records, each with its own time.
            records.push_back({m.Text, m.TimeMs, {}});
        } else if (m.Kind == rg::TEventKind::RtPlus && !records.empty()) {
            // RT+ belongs to the text received last: it fills the newest record and adds none, and
            // a second RT+ message before the next text overwrites the first. With no record yet
            // there is nothing to attach it to, and the message is passed over.
            TRTPlus& p = records.back().RTPlus;
            p.Tag1Text = m.Tag1Text;
            p.Tag2Text = m.Tag2Text;
            p.Tag1Type = static_cast<TRTPlusType>(m.Tag1.Type);
            p.Tag2Type = static_cast<TRTPlusType>(m.Tag2.Type);
            p.ItemToggle = static_cast<std::uint8_t>(m.ItemToggle);
            p.ItemRunning = static_cast<std::uint8_t>(m.ItemRunning);
        }
    }
    return records;
}

class RecordingTest : public quillon::test::TempDirTest {
protected:
    // Each programme gets the same script, so programmes in one stream differ only in pid, name
    // and what a test changes in Audio afterwards. Plain audio files use pid 0 and an empty name.
    static rg::TProgram Program(std::uint16_t pid, const std::string& name) {
        rg::TProgram p;
        p.Pid = pid;
        p.Name = name;
        p.Events = rg::ParseScript(kScript).Events;
        return p;
    }
};

// The recording's frame clock gives the start time of every frame the cut walks (each frame as
// the scan counts it), and one step from each start lands on the next.
void ExpectFrameClockOfEveryFrame(const std::string& path, std::uint16_t pid,
                                  const TFrameClock& expected) {
    const std::optional<TFrameClock> clock = AudioFrameClock(path, pid);
    ASSERT_TRUE(clock.has_value());
    EXPECT_EQ(*clock, expected);
    // The start times are collected by running the framer itself over the file, independently of
    // the clock, so that the two can be checked against each other.
    std::vector<std::int64_t> starts;
    TAudioFramer framer;
    // The demultiplexer passes its audio on to the framer, so both input paths below end in the
    // same OnFrame callback. The framer has to be declared first to outlive it.
    TPesDemux pes(framer);
    pes.Pid = pid;
    framer.OnFrame = [&starts](const TAudioFrame& frame) { starts.push_back(frame.StartMs); };
    const std::string bytes = quillon::test::ReadFile(path);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // Pid 0 stands for a plain audio file, which goes straight to the framer. A transport stream
    // is handed over as a count of 188-byte packets, and a rest shorter than a packet is not read.
    if (pid != 0)
        pes.InputPackets(data, bytes.size() / 188);
    else
        framer.Input(data, bytes.size());
    // Without enough frames the loop below would pass while checking little or nothing.
    ASSERT_GT(starts.size(), 100u);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto n = static_cast<std::int64_t>(i);
        // FrameStart and FrameAt must be exact inverses at each frame start. A clock that rounds
        // differently from the framer would show up here as an error of one millisecond or one
        // frame.
        ASSERT_EQ(clock->FrameStart(n), starts[i]) << "frame " << i;
        ASSERT_EQ(clock->FrameAt(starts[i]), n) << "frame " << i;
        // The last frame has no successor to compare with, just as the first has no predecessor in
        // the check below.
        if (i + 1 < starts.size()) {
            ASSERT_EQ(clock->Step(starts[i], 1), starts[i + 1]);
        }
        if (i > 0) {
            ASSERT_EQ(clock->Step(starts[i], -1), starts[i - 1]);
        }
    }
}

void ExpectSame(const TRecordList& actual, const TRecordList& expected) {
    // The sizes must agree before the loop uses one index for both lists. A failed ASSERT leaves
    // only this helper, so the calling test goes on with its next step.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Comparing field by field under a trace names the record and the field that differ, where
        // a comparison of whole lists would print everything.
        SCOPED_TRACE(testing::Message() << "record " << i << ": " << expected[i].RadioText);
        EXPECT_EQ(actual[i].RadioText, expected[i].RadioText);
        EXPECT_EQ(actual[i].PlayTime, expected[i].PlayTime);
        EXPECT_EQ(actual[i].RTPlus, expected[i].RTPlus);
    }
}

} // namespace

TEST_F(RecordingTest, Mp2AtEveryRateAndLayout) {
    struct Case {
        int rate, bitrate;
        bool mono, crc;
        int rdsBytes;
    } cases[] = {
        {48000, 192, false, false, 8},   {44100, 128, false, false, 4},
        {32000, 384, false, true, 16},   {48000, 64, true, false, 2},
        {44100, 320, false, false, 200}, {32000, 56, true, true, 3},
    };
    // Each case writes the same path again, so the file on disk is the one of the current case
    // only.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bitrate << " kbit/s, "
                                        << c.rdsBytes << " RDS bytes per frame");
        rg::TProgram program = Program(0, "");
        program.Audio.SampleRate = c.rate;
        program.Audio.BitrateKbps = c.bitrate;
        program.Audio.Mono = c.mono;
        program.Audio.Crc = c.crc;
        program.Audio.RdsBytesPerFrame = c.rdsBytes;
        const std::string path = (dir / "x.mp2").string();
        const rg::TResult result = rg::WriteMp2(path, program, {120000, 0});
        TRecordList records;
        EXPECT_EQ(ScanMpegAudioFile(path, records), result.Programs[0].PlayTimeMs);
        // Layer II frames hold 1152 samples, and the clock expected here counts whole
        // milliseconds: 24 at 48 kHz, 36 at 32 kHz, and at 44.1 kHz 26, the integer division
        // dropping the rest of 26.12.
        ExpectFrameClockOfEveryFrame(path, 0, {1152 * 1000 / c.rate, 1000});
        const TRecordList expected = Expected(result, 0);
        // The minimum makes sure the comparison has something to compare: two empty lists would be
        // equal as well.
        ASSERT_GE(expected.size(), 10u);
        ExpectSame(records, expected);
    }
    // A file that cannot be opened gives no clock instead of an exception.
    EXPECT_FALSE(AudioFrameClock((dir / "missing.mp2").string(), 0).has_value());
}

TEST_F(RecordingTest, Mp2WithFaults) {
    rg::TFaults faults;
    faults.GarbageBytes = 3000;
    // Each pair holds the programme's pid, 0 for plain audio, and the position of the fault.
    faults.CorruptHeaders = {{0, 900}, {0, 2500}};
    faults.TruncateMidFrame = {0, 4000};
    const std::string path = (dir / "x.mp2").string();
    const rg::TResult result = rg::WriteMp2(path, Program(0, ""), {120000, 0}, faults);
    TRecordList records;
    // The generator's own play time is the measure, as it is for the faulty recording and not for
    // the script's full length.
    EXPECT_EQ(ScanMpegAudioFile(path, records), result.Programs[0].PlayTimeMs);
    const TRecordList expected = Expected(result, 0);
    ASSERT_GE(expected.size(), 5u);
    ExpectSame(records, expected);
}

TEST_F(RecordingTest, Mp2WithFaultsAtTheLargestFrames) {
    // Frames so long that a header and its successor do not fit in the parser's buffer behind
    // garbage or behind a damaged header: no frame after the fault may be lost.
    struct Case {
        // A Layer II frame has 144 * bitrate / rate bytes: 1728 for 384 kbit/s at 32 kHz, so a
        // header and its successor lie far apart, against 192 bytes for 64 kbit/s at 48 kHz. The
        // case without garbage tests the damaged headers alone.
        int rate, bitrate, garbage;
    } cases[] = {{32000, 384, 400}, {32000, 384, 0}, {44100, 320, 1500}, {48000, 384, 2047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bitrate << " kbit/s, " << c.garbage
                                        << " bytes of garbage");
        rg::TProgram program = Program(0, "");
        program.Audio.SampleRate = c.rate;
        program.Audio.BitrateKbps = c.bitrate;
        program.Audio.RdsBytesPerFrame = 16;
        rg::TFaults faults;
        faults.GarbageBytes = c.garbage;
        faults.CorruptHeaders = {{0, 300}, {0, 2000}};
        const std::string path = (dir / "x.mp2").string();
        const rg::TResult result = rg::WriteMp2(path, program, {120000, 0}, faults);
        TRecordList records;
        EXPECT_EQ(ScanMpegAudioFile(path, records), result.Programs[0].PlayTimeMs);
        const TRecordList expected = Expected(result, 0);
        ASSERT_GE(expected.size(), 10u);
        ExpectSame(records, expected);
    }
}

TEST_F(RecordingTest, TransportStreamProgramsAndPacketFaults) {
    std::vector<rg::TProgram> programs = {Program(257, "Radio Isartal"), Program(258, "Kanal Zwei"),
                                          Program(300, "Klassik")};
    programs[1].Audio.BitrateKbps = 256;
    // A programme without RDS must still be listed and give its full play time; its expected list
    // is empty.
    programs[2].Audio.Rds = false;
    rg::TTsOptions options;
    // The data stream's pid, 4096, must not turn up among the audio pids found below.
    options.DataPid = 0x1000;
    rg::TFaults faults;
    // Packets are lost in 258 only, while 257 just has repeats, which must neither add play time
    // nor double a message.
    faults.DropPackets = {{258, 500}, {258, 1500}};
    faults.RepeatPackets = {{257, 100}, {258, 800}, {257, 2000}};
    const std::string path = (dir / "x.ts").string();
    const rg::TResult result = rg::WriteTs(path, programs, {120000, 0}, options, faults);

    const TPidList pids = FindAudioPids(path);
    EXPECT_EQ(pids, (TPidList{{257, "Radio Isartal"}, {258, "Kanal Zwei"}, {300, "Klassik"}}));

    for (const rg::TProgramResult& program : result.Programs) {
        SCOPED_TRACE(program.Pid);
        TRecordList records;
        EXPECT_EQ(ScanTransportStreamFile(path, program.Pid, records), program.PlayTimeMs);
        ExpectSame(records, Expected(result, program.Pid));
    }
    TRecordList none;
    // Pid 0 selects no programme here, so the scan must find no records although the file is full
    // of them.
    ScanTransportStreamFile(path, 0, none);
    EXPECT_TRUE(none.empty());
}

namespace {

// Options not set here keep the generator's defaults, so a test replaces the whole Audio member
// with this result first and then changes single fields.
rg::TAudioOptions Aac(int rate = 48000, int kbps = 96, bool mono = false) {
    rg::TAudioOptions audio;
    audio.Codec = rg::TCodec::Aac;
    audio.SampleRate = rate;
    audio.BitrateKbps = kbps;
    audio.Mono = mono;
    return audio;
}

} // namespace

TEST_F(RecordingTest, AacAsAdtsFileAndInTransportStreamsGivesTheSameRecords) {
    // One programme as an .aac file, as ADTS in a TS and as LATM (both versions) in a TS:
    // the same records at the same times.
    rg::TProgram program = Program(257, "Radio Isartal");
    program.Audio = Aac();
    const std::string aac = (dir / "x.aac").string();
    const rg::TResult file = rg::WriteAac(aac, program, {60000, 0});
    TRecordList records;
    EXPECT_EQ(ScanMpegAudioFile(aac, records), file.Programs[0].PlayTimeMs);
    // An AAC frame of 1024 samples lasts 21.33 ms at 48 kHz, so the clock counts samples. Frame 3
    // starts at 64 ms, where a clock of whole 21 ms steps would be at 63 and drift further with
    // each frame.
    ExpectFrameClockOfEveryFrame(aac, 0, {1024, 48000});
    // The programme has pid 257, but the messages of a plain audio file are reported under pid 0.
    const TRecordList expected = Expected(file, 0);
    ASSERT_GE(expected.size(), 6u);
    ExpectSame(records, expected);

    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        rg::TProgram p = program;
        // Stream type 0x0F announces ADTS and 0x11 LATM. Variant 0 is thus ADTS, variant 1 LATM of
        // version 0 and variant 2 LATM of version 1.
        p.StreamType = variant == 0 ? 0x0F : 0x11;
        p.Audio.LatmVersion = variant == 2 ? 1 : 0;
        const std::string ts = (dir / "x.ts").string();
        const rg::TResult result = rg::WriteTs(ts, {p}, {60000, 0});
        EXPECT_EQ(FindAudioPids(ts), (TPidList{{257, "Radio Isartal"}}));
        TRecordList fromTs;
        EXPECT_EQ(ScanTransportStreamFile(ts, 257, fromTs), result.Programs[0].PlayTimeMs);
        ExpectFrameClockOfEveryFrame(ts, 257, {1024, 48000});
        // The list comes from the .aac file and not from this stream's own result, which is what
        // proves that the container makes no difference.
        ExpectSame(fromTs, expected);
    }
}

TEST_F(RecordingTest, AacDsesBeforeAndAfterTheAudioAndBesideFillElements) {
    struct Case {
        bool first, fill;
        int rate, kbps, rdsBytes;
        bool mono;
    } cases[] = {{false, false, 44100, 64, 300, true},
                 {true, false, 48000, 128, 8, false},
                 {false, true, 32000, 48, 40, false},
                 {true, true, 24000, 32, 510, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "DSE first " << c.first << ", FIL behind it " << c.fill
                                        << ", " << c.rate << " Hz");
        rg::TProgram program = Program(0, "");
        program.Audio = Aac(c.rate, c.kbps, c.mono);
        program.Audio.DseFirst = c.first;
        program.Audio.FillAfterDse = c.fill;
        program.Audio.RdsBytesPerFrame = c.rdsBytes;
        const std::string path = (dir / "x.aac").string();
        const rg::TResult result = rg::WriteAac(path, program, {60000, 0});
        TRecordList records;
        EXPECT_EQ(ScanMpegAudioFile(path, records), result.Programs[0].PlayTimeMs);
        const TRecordList expected = Expected(result, 0);
        ASSERT_GE(expected.size(), 6u);
        ExpectSame(records, expected);
        ExpectFrameClockOfEveryFrame(path, 0, {1024, c.rate});
    }
}

TEST_F(RecordingTest, AacDamagedBlocksAndStreamFaultsAreSkipped) {
    // Damaged blocks lose the messages they carry (also a UECP frame they cut through), garbage
    // and a cut frame are skipped; the times still count every frame that plays.
    rg::TProgram program = Program(0, "");
    program.Audio = Aac(48000, 64, true);
    // With six bytes per frame the script's text of 64 characters needs at least eleven frames, so
    // one damaged block can cut through the middle of a message.
    program.Audio.RdsBytesPerFrame = 6;
    rg::TFaults faults;
    faults.GarbageBytes = 5000;
    // Frames last 21.33 ms here, so blocks 47 and 48 lie at about 1.0 s and block 1555 at about
    // 33.2 s, just behind the script's events at 00:01 and 00:33.
    faults.DamagedBlocks = {{0, 47}, {0, 48}, {0, 700}, {0, 1555}};
    faults.TruncateMidFrame = {0, 2600};
    const std::string path = (dir / "x.aac").string();
    const rg::TResult result = rg::WriteAac(path, program, {120000, 0}, faults);
    std::size_t lost = 0;
    // Adding the comparison counts the lost messages. The minimum below proves that the damage
    // really hit some; otherwise the test could pass without testing it.
    for (const rg::TSentMessage& m : result.Messages) lost += m.Status == rg::TStatus::Lost;
    EXPECT_GE(lost, 4u);
    TRecordList records;
    EXPECT_EQ(ScanMpegAudioFile(path, records), result.Programs[0].PlayTimeMs);
    const TRecordList expected = Expected(result, 0);
    ASSERT_GE(expected.size(), 4u);
    ExpectSame(records, expected);

    // The same in a transport stream of LATM, with lost and repeated packets.
    program.Pid = 260;
    program.StreamType = 0x11;
    rg::TFaults tsFaults;
    tsFaults.DamagedBlocks = {{260, 300}, {260, 301}};
    tsFaults.DropPackets = {{260, 900}};
    tsFaults.RepeatPackets = {{260, 1200}};
    const std::string ts = (dir / "x.ts").string();
    const rg::TResult fromTs = rg::WriteTs(ts, {program}, {120000, 0}, {}, tsFaults);
    TRecordList tsRecords;
    EXPECT_EQ(ScanTransportStreamFile(ts, 260, tsRecords), fromTs.Programs[0].PlayTimeMs);
    // These faults differ from those of the file above, so the expected records must come from
    // this stream's own result.
    ExpectSame(tsRecords, Expected(fromTs, 260));
}

// A scan of one programme of a generated transport stream gives its records and play time.
void ExpectProgramScan(const std::string& ts, const rg::TResult& result,
                       const rg::TProgramResult& program, std::size_t minRecords) {
    TRecordList records;
    EXPECT_EQ(ScanTransportStreamFile(ts, program.Pid, records), program.PlayTimeMs);
    const TRecordList expected = Expected(result, program.Pid);
    // The caller sets how many records there must be at least, lower where faults may cost
    // messages.
    ASSERT_GE(expected.size(), minRecords);
    ExpectSame(records, expected);
}

TEST_F(RecordingTest, TransportStreamWithAnMp2AndAnAacProgramme) {
    rg::TProgram mp2 = Program(257, "Radio Isartal");
    rg::TProgram aac = Program(258, "Kanal Zwei");
    aac.Audio = Aac(44100, 96, false);
    aac.StreamType = 0x0F;
    const std::string ts = (dir / "x.ts").string();
    const rg::TResult result = rg::WriteTs(ts, {mp2, aac}, {90000, 0});
    EXPECT_EQ(FindAudioPids(ts), (TPidList{{257, "Radio Isartal"}, {258, "Kanal Zwei"}}));
    for (const rg::TProgramResult& program : result.Programs) {
        SCOPED_TRACE(program.Pid);
        ExpectProgramScan(ts, result, program, 6);
        // The two clocks differ in kind: 1152 samples at 48 kHz are exactly 24 ms, while 1024 at
        // 44.1 kHz are about 23.22 ms and can only be counted in samples.
        ExpectFrameClockOfEveryFrame(
            ts, program.Pid, program.Pid == 257 ? TFrameClock{24, 1000} : TFrameClock{1024, 44100});
    }
}

TEST_F(RecordingTest, AudioPesPacketsOfLengthZeroRunToTheNextPayloadStart) {
    // Some muxers write PES length 0 for audio too: Layer II and LATM, with a lost packet.
    rg::TProgram mp2 = Program(257, "Radio Isartal");
    rg::TProgram latm = Program(258, "Kanal Zwei");
    latm.Audio = Aac();
    latm.StreamType = 0x11;
    rg::TTsOptions options;
    // With length 0 the header does not say where the packet ends, so the demultiplexer has to
    // take the next payload start as its end.
    options.PesLengthZero = true;
    // With five frames in each PES packet, a lost transport packet can cost several frames, as
    // data is dropped up to the next PES start.
    options.FramesPerPes = 5;
    rg::TFaults faults;
    // Only the Layer II programme loses a packet; the LATM programme beside it must come through
    // complete.
    faults.DropPackets = {{257, 700}};
    const std::string ts = (dir / "x.ts").string();
    const rg::TResult result = rg::WriteTs(ts, {mp2, latm}, {60000, 0}, options, faults);
    for (const rg::TProgramResult& program : result.Programs) {
        SCOPED_TRACE(program.Pid);
        ExpectProgramScan(ts, result, program, 4);
    }
}
