#include "core/files/FileError.h"
#include "core/scan/Scan.h"
#include "core/ts/AudioPids.h"

#include "tests/support/StreamBuilder.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace quillon;
using namespace quillon::test;
namespace fs = std::filesystem;

namespace {

class ScanTest : public quillon::test::TempDirTest {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
};

Bytes Carrying(const std::string& text) {
    return FramesCarrying(Uecp(RadioTextMessage(text)));
}

} // namespace

TEST(RdsData, TimeAndLineText) {
    // Hours go on past 23 in two digits, and the text reads back to its whole seconds; from
    // 100 hours on the time stays at the last one the width holds.
    const std::pair<std::int64_t, const char*> cases[] = {
        {3723456, "01:02:03"}, {59999, "00:00:59"},     {90000000, "25:00:00"},
        {0, "00:00:00"},       {90453999, "25:07:33"},  {359999999, "99:59:59"},
        {-1, "00:00:00"},      {360000000, "99:59:59"}, {1000LL * 3600000, "99:59:59"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(TimeText(ms), text);
        const std::optional<TLineTime> back = ReadTimeText(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->Milliseconds(), std::clamp<std::int64_t>(ms, 0, 359999999) / 1000 * 1000)
            << text;
    }
    TrdsData r;
    r.PlayTime = 3723456;
    EXPECT_EQ(LineText(r), "01:02:03    ");
    r.RadioText = "Text";
    EXPECT_EQ(LineText(r), "01:02:03    Text");
}

TEST(RdsData, ReadTimeTextTakesExactlyTheEightCharacters) {
    // The fields themselves are tested where the window reads a list line (GetLineTime).
    for (const char* text : {"100:00:00", "01:02:03 ", "1:02:03", "01-02-03", "00:60:00", ""})
        EXPECT_EQ(ReadTimeText(text), std::nullopt) << text;
    EXPECT_EQ(ReadTimeText(" 1:02: 3"), (TLineTime{1, 2, 3}));
}

TEST_F(ScanTest, ReadsEveryByteOfAnMp2) {
    // The message completes in the very last frame of a file shorter than 1024 bytes... and of
    // a longer one; neither may lose it.
    for (const int frames : {0, 20}) {
        Bytes audio;
        for (int i = 0; i < frames; ++i) Append(audio, MpegFrame());
        Append(audio, MpegFrame(Uecp(RadioTextMessage("End"))));
        Append(audio, MpegFrame()); // confirms the start when there is nothing before it
        const std::string path = Write("x.mp2", audio);
        TRecordList records;
        std::vector<int> progress;
        ScanMpegAudioFile(path, records, [&](int p) { progress.push_back(p); });
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].RadioText, "End");
        EXPECT_EQ(records[0].PlayTime, 24 * (frames + 1));
        EXPECT_EQ(progress.front(), 0);
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST_F(ScanTest, ReadsTheLastPacketOfATransportStream) {
    Bytes es = Carrying("First");
    Append(es, Carrying("Last"));
    Append(es, MpegFrame());
    int cc = 0;
    Bytes ts = TsStream(0x101, es, cc);
    ts.resize(ts.size() + 100, 0x47); // a torn packet at the end is ignored
    TRecordList records;
    ScanTransportStreamFile(Write("x.ts", ts), 0x101, records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].RadioText, "Last");
}

TEST_F(ScanTest, RecordsKeepRepeatsAndRTPlusOfTheirOwnMessage) {
    Bytes m;
    for (int i = 0; i < 3; ++i) Append(m, RadioTextMessage("Same"));
    Bytes audio = FramesCarrying(Uecp(m));
    Bytes m2 = RadioTextMessage("Title - Artist");
    Append(m2, RTPlusMessage(RTPlusData(1, 0, 4, 4, 8, 5)));
    Append(m2, RadioTextMessage("Next"));
    Append(audio, FramesCarrying(Uecp(m2)));
    Append(audio, MpegFrame());
    TRecordList records;
    ScanMpegAudioFile(Write("x.mp2", audio), records);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[2].RadioText, "Same");
    EXPECT_EQ(records[3].RTPlus.Tag1Text, "Title");
    EXPECT_EQ(records[3].RTPlus.Tag2Text, "Artist");
    EXPECT_EQ(records[4].RTPlus, TRTPlus{});
}

TEST_F(ScanTest, ReportsFilesThatCannotBeRead) {
    TRecordList records(2);
    const std::string missing = (dir / "missing.mp2").string();
    try {
        ScanMpegAudioFile(missing, records);
        FAIL();
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei " + missing + " kann nicht geöffnet werden. No such file or directory");
    }
    EXPECT_TRUE(records.empty());
    EXPECT_THROW(ScanTransportStreamFile(dir.string(), 0x101, records), TFileError);

    // Empty files give empty lists and full progress.
    int last = -1;
    ScanMpegAudioFile(Write("empty.mp2", {}), records, [&](int p) { last = p; });
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(last, 100);
}

TEST_F(ScanTest, AFileThatShrinksKeepsTheRecordsSoFar) {
    // Several megabytes, so that the file shrinks between two of the scan's reads.
    Bytes audio;
    for (int i = 0; i < 8000; ++i) Append(audio, i == 10 ? Carrying("Early") : MpegFrame());
    const std::string path = Write("x.mp2", audio);
    TRecordList records;
    try {
        ScanMpegAudioFile(path, records, [&](int p) {
            if (p > 0 && p < 100) fs::resize_file(path, 1000);
        });
        FAIL();
    } catch (const TFileError& e) {
        EXPECT_STREQ(e.what(), "Stream-Lesefehler");
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].RadioText, "Early");

    // A scan left early, here by its progress handler, stops reading ahead and closes.
    EXPECT_THROW(ScanMpegAudioFile(Write("x.mp2", audio), records,
                                   [](int p) {
                                       if (p > 0) throw std::runtime_error("cancelled");
                                   }),
                 std::runtime_error);
}

TEST(AudioPids, PesStartsOfAudioOnly) {
    const Bytes audio = TsPacket(0x101, 0, {0x11}, true, 100);
    EXPECT_EQ(AudioPesStartPid(audio.data()), 0x101);
    Bytes p = audio;
    p[1] = 0x40; // PID 0x1F: a table PID
    p[2] = 0x1F;
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = audio;
    p[3] |= 0x80; // scrambled
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = TsPacket(0x101, 0, {}, false);
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = audio;
    p[3] = 0x30;
    p[4] = 180; // adaptation field beyond 184
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    // A video stream id is no audio.
    p = TsPacket(0x100, 0, Bytes(150, 0), true, 100);
    for (std::size_t i = 0; i + 3 < 188; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            p[i + 3] = 0xE0;
            break;
        }
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
}

TEST_F(ScanTest, FindsAudioPidsInOrderAndNamesThem) {
    Bytes ts;
    for (const int pid : {0x101, 0x102, 0x101, 0x103})
        Append(ts, TsPacket(static_cast<std::uint16_t>(pid), 0, Bytes(100, 0), true, 200));
    const std::string path = Write("x.ts", ts);
    std::ofstream(dir / "x.txt", std::ios::binary)
        << "[Channel0]\r\nName=Radio Isartal\r\nService=1\r\nAudio=257=MPEG\r\n"
           "[Channel1]\r\nName=Kanal Zwei\r\nAudio=1258=MPEG\r\n";
    const TPidList pids = FindAudioPids(path);
    ASSERT_EQ(pids.size(), 3u);
    EXPECT_EQ(pids[0], (TrdsApid{257, "Radio Isartal"}));
    EXPECT_EQ(pids[1], (TrdsApid{258, ""})); // "1258=" names another PID
    EXPECT_EQ(pids[2], (TrdsApid{259, ""}));
    EXPECT_EQ(PidItemText(pids[1]), "258");

    const TPidList none = FindAudioPids(Write("video.ts", TsPacket(0x100, 0, {}, false)));
    EXPECT_EQ(none, (TPidList{{0, ""}}));
}

TEST(AudioPids, NamesComeFromTheNameLineAboveThePidsFirstLine) {
    struct Case {
        const char* lines;
        std::uint16_t pid;
        const char* name;
    };
    const Case cases[] = {
        {"Name=A|Audio=257=MPEG", 257, "A"},
        {"Name=A|Audio=1257=MPEG", 257, ""}, // another PID's digits
        {"Name=A|Audio=0257=MPEG", 257, ""}, // PIDs are written without leading zeros
        {"Name=A|x=2570=|y=257=", 257, "A"}, // a later "=" on the line
        {"257=|Name=A|257=", 257, "A"},      // no name above the first line: the next
        {"257=|Name=A", 257, ""},            // a name below only
        {"Name=A|Name=B|257=|Name=C|257=", 257, "B"},
        {"Name=A|257=x|Name=B|258=y", 258, "B"},
        {"Name=A 257=", 257, "A 257="}, // the name line itself names the PID
        {"xName=Ab|257=", 257, "=Ab"},  // the name is the line from its sixth byte
        {"Name=A|0=", 0, "A"},
        {"Name=A|65536=|99999=", 257, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.lines;
        std::replace(text.begin(), text.end(), '|', '\n');
        TPidList pids = {{c.pid, ""}, {300, ""}, {c.pid, ""}};
        NameAudioPids(pids, SplitLines(text));
        EXPECT_EQ(pids[0].Name, c.name) << c.lines;
        EXPECT_EQ(pids[2].Name, c.name) << c.lines; // an entry given twice gets the same name
        EXPECT_EQ(pids[1].Name, "") << c.lines;
    }
}

TEST(AudioPids, ChoosesByNameOrNumber) {
    const TPidList pids = {{257, "Radio Isartal"}, {258, "Kanal Zwei"}, {259, ""}};
    const std::pair<const char*, int> cases[] = {{"Isar", 257},  {"Zwei", 258}, {"a", 257},
                                                 {"259", 259},   {"300", 300},  {"$101", 257},
                                                 {"0x102", 258}, {"65537", 1},  {" 42", 42}};
    for (const auto& [text, pid] : cases) EXPECT_EQ(ChooseAudioPid(pids, text), pid) << text;
    for (const char* bad : {"", "abc", "12 ", "99999999999"}) {
        try {
            ChooseAudioPid(pids, bad);
            ADD_FAILURE() << bad;
        } catch (const TConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(bad) + "' ist kein gültiger Integerwert");
        }
    }
    // The message is UTF-8 like every message the user sees; the typed text is Windows-1252.
    try {
        ChooseAudioPid(pids, "K\xE4se");
        ADD_FAILURE();
    } catch (const TConversionError& e) {
        EXPECT_STREQ(e.what(), "'Käse' ist kein gültiger Integerwert");
    }
}
