// The decoder and the file scans on real recordings from the generator: every message the
// generator reports as receivable must come out with its exact play time and RT+ tags.
#include "core/AudioPids.h"
#include "core/Scan.h"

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
TRecordList Expected(const rg::Result& result, std::uint16_t pid) {
    TRecordList records;
    for (const rg::SentMessage& m : result.messages) {
        // Messages that the generator does not report as receivable are left out here, so faults
        // in a recording shorten the expected list instead of failing the comparison.
        if (m.pid != pid || m.status != rg::Status::Ok) continue;
        if (m.kind == rg::EventKind::RadioText) {
            // The tags start out empty, so a text without an RT+ message of its own is expected to
            // have none, and tags carried over from the text before it would be noticed.
            records.push_back({m.text, m.timeMs, {}});
        } else if (m.kind == rg::EventKind::RtPlus && !records.empty()) {
            // Tags go to the last text taken so far, which makes the order of result.messages
            // matter. An RT+ message ahead of the first such text is dropped, since there is no
            // record to hold it.
            TRTPlus& p = records.back().RTPlus;
            p.Tag1Text = m.tag1Text;
            p.Tag2Text = m.tag2Text;
            p.Tag1Type = static_cast<TRTPlusType>(m.tag1.type);
            p.Tag2Type = static_cast<TRTPlusType>(m.tag2.type);
            p.ItemToggle = static_cast<std::uint8_t>(m.itemToggle);
            p.ItemRunning = static_cast<std::uint8_t>(m.itemRunning);
        }
    }
    return records;
}

class RecordingTest : public quillon::test::TempDirTest {
protected:
    static rg::Program Program(std::uint16_t pid, const std::string& name) {
        rg::Program p;
        p.pid = pid;
        p.name = name;
        // The programs share one script, so in a transport stream they carry the same texts, and
        // the scan has to keep them apart by PID alone.
        p.events = rg::parseScript(kScript).events;
        return p;
    }
};

void ExpectSame(const TRecordList& actual, const TRecordList& expected) {
    // The sizes must agree before the loop, which indexes both lists with the same i. A failed
    // ASSERT leaves only this helper, so the calling test goes on with its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "record " << i << ": " << expected[i].RadioText);
        EXPECT_EQ(actual[i].RadioText, expected[i].RadioText);
        EXPECT_EQ(actual[i].PlayTime, expected[i].PlayTime);
        EXPECT_EQ(actual[i].RTPlus, expected[i].RTPlus);
    }
}

} // namespace

TEST_F(RecordingTest, Mp2AtEveryRateAndLayout) {
    // The cases spread the frame length and the room for RDS: a Layer II frame has 144 * bitrate /
    // sample rate bytes, so 64 kbit/s at 48000 Hz gives 192 bytes and 384 kbit/s at 32000 Hz gives
    // 1728. With 2 or 3 RDS bytes per frame a message is spread over many frames, while 200 bytes
    // can hold a short one whole.
    struct Case {
        int rate, bitrate;
        bool mono, crc;
        int rdsBytes;
    } cases[] = {
        {48000, 192, false, false, 8},   {44100, 128, false, false, 4},
        {32000, 384, false, true, 16},   {48000, 64, true, false, 2},
        {44100, 320, false, false, 200}, {32000, 56, true, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bitrate << " kbit/s, "
                                        << c.rdsBytes << " RDS bytes per frame");
        rg::Program program = Program(0, "");
        program.audio.sampleRate = c.rate;
        program.audio.bitrateKbps = c.bitrate;
        program.audio.mono = c.mono;
        program.audio.crc = c.crc;
        program.audio.rdsBytesPerFrame = c.rdsBytes;
        const std::string path = (dir / "x.mp2").string();
        // The 120000 equals the script's end of 02:00 in milliseconds.
        const rg::Result result = rg::writeMp2(path, program, {120000, 0});
        TRecordList records;
        EXPECT_EQ(ScanMpegAudioFile(path, records), result.programs[0].playTimeMs);
        const TRecordList expected = Expected(result, 0);
        // Guards against an empty expectation, which would agree with a scan that finds nothing.
        // The script has seven single texts and a slogan every 20 s, so ten is below what a
        // complete recording yields.
        ASSERT_GE(expected.size(), 10u);
        ExpectSame(records, expected);
    }
}

TEST_F(RecordingTest, Mp2WithFaults) {
    // Three kinds of damage meet in one file: foreign bytes, broken frame headers and a frame that
    // is cut off. The first number of a pair is the program's PID, 0 for a plain MP2 file.
    rg::Faults faults;
    faults.garbageBytes = 3000;
    faults.corruptHeaders = {{0, 900}, {0, 2500}};
    faults.truncateMidFrame = {0, 4000};
    const std::string path = (dir / "x.mp2").string();
    const rg::Result result = rg::writeMp2(path, Program(0, ""), {120000, 0}, faults);
    TRecordList records;
    // The play time also comes from the generator's result, so it describes the damaged file as
    // written and not the nominal two minutes.
    EXPECT_EQ(ScanMpegAudioFile(path, records), result.programs[0].playTimeMs);
    const TRecordList expected = Expected(result, 0);
    // The floor is lower than in the undamaged test, because messages hit by a fault are missing
    // from the expected list.
    ASSERT_GE(expected.size(), 5u);
    ExpectSame(records, expected);
}

TEST_F(RecordingTest, Mp2WithFaultsAtTheLargestFrames) {
    // Frames so long that a header and its successor do not fit in the parser's buffer behind
    // garbage or behind a damaged header: no frame after the fault may be lost.
    struct Case {
        // By the Layer II formula these frames have 1728, 1728, about 1045 and 1152 bytes. The
        // second case has no garbage, so it tests the damaged headers alone.
        int rate, bitrate, garbage;
    } cases[] = {{32000, 384, 400}, {32000, 384, 0}, {44100, 320, 1500}, {48000, 384, 2047}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz " << c.bitrate << " kbit/s, " << c.garbage
                                        << " bytes of garbage");
        rg::Program program = Program(0, "");
        program.audio.sampleRate = c.rate;
        program.audio.bitrateKbps = c.bitrate;
        program.audio.rdsBytesPerFrame = 16;
        rg::Faults faults;
        faults.garbageBytes = c.garbage;
        faults.corruptHeaders = {{0, 300}, {0, 2000}};
        const std::string path = (dir / "x.mp2").string();
        const rg::Result result = rg::writeMp2(path, program, {120000, 0}, faults);
        TRecordList records;
        EXPECT_EQ(ScanMpegAudioFile(path, records), result.programs[0].playTimeMs);
        const TRecordList expected = Expected(result, 0);
        ASSERT_GE(expected.size(), 10u);
        ExpectSame(records, expected);
    }
}

TEST_F(RecordingTest, TransportStreamProgramsAndPacketFaults) {
    std::vector<rg::Program> programs = {Program(257, "Radio Isartal"), Program(258, "Kanal Zwei"),
                                         Program(300, "Klassik")};
    programs[1].audio.bitrateKbps = 256;
    // This program has no RDS, yet it must still be found with its name and scanned to its exact
    // play time.
    programs[2].audio.rds = false;
    rg::TsOptions options;
    options.dataPid = 0x1000;
    rg::Faults faults;
    // Packets are lost in program 258 only, while repeated ones occur in 257 and 258. A repeated
    // packet must not be decoded twice, or the play time and the records would no longer match.
    // Program 300 has no faults of its own.
    faults.dropPackets = {{258, 500}, {258, 1500}};
    faults.repeatPackets = {{257, 100}, {258, 800}, {257, 2000}};
    const std::string path = (dir / "x.ts").string();
    const rg::Result result = rg::writeTs(path, programs, {120000, 0}, options, faults);

    const TPidList pids = FindAudioPids(path);
    // The PID of the data stream, 0x1000, must not be in this list, which holds audio only.
    EXPECT_EQ(pids, (TPidList{{257, "Radio Isartal"}, {258, "Kanal Zwei"}, {300, "Klassik"}}));

    for (const rg::ProgramResult& program : result.programs) {
        SCOPED_TRACE(program.pid);
        TRecordList records;
        EXPECT_EQ(ScanTransportStreamFile(path, program.pid, records), program.playTimeMs);
        ExpectSame(records, Expected(result, program.pid));
    }
    TRecordList none;
    // PID 0 carries the program association table in a transport stream and no audio. Scanning it
    // must end normally with an empty list, and the returned play time is not checked.
    ScanTransportStreamFile(path, 0, none);
    EXPECT_TRUE(none.empty());
}
