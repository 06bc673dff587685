// The file scans: every byte read, records of their own message, files that fail or shrink.
#include "core/files/FileError.h"
#include "core/scan/Scan.h"
#include "core/ts/AudioPidChoice.h"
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

// Builds small audio and transport streams in memory, stores them in the fixture's temporary
// folder and checks what the scan functions make of them. Carrying wraps a text in the layers a
// scan has to undo, so the text put in there is expected back as a record's RadioText. Write turns
// the bytes into a file and returns the path that the scan functions take. Records, progress and
// exceptions are then compared with the known input; one test also cuts the file while it is being
// read.
class ScanTest : public quillon::test::TempDirTest {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const fs::path p = dir / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // its path is returned. Opening truncates, which lets a test write "x.mp2" again.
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
        // The frame that completes the message counts, the one after it does not: 24 * 1 = 24
        // without leading frames, 24 * 21 = 504 with 20.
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
    // 100 bytes are fewer than the 188 of a packet, but 0x47 is the sync byte, so the tail looks
    // like the start of one.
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
    // Each tag gives a start and a length less one: 0 and 4 cover the five letters of "Title", 8
    // and 5 the six of "Artist".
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
    // "Next" directly follows the tagged text, so tags left over from that message would show up
    // here.
    EXPECT_EQ(records[4].RTPlus, TRTPlus{});
}

TEST_F(ScanTest, ReportsFilesThatCannotBeRead) {
    // Starts with two entries, so the empty list below proves that a scan clears it even when the
    // file does not open.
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
            // Waits until part of the file has been read; with 1000 bytes left, the next read
            // comes up short.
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

TEST_F(ScanTest, FindsAudioPidsInOrderAndNamesThem) {
    Bytes ts;
    for (const int pid : {0x101, 0x102, 0x101, 0x103})
        Append(ts, TsPacket(static_cast<std::uint16_t>(pid), 0, Bytes(100, 0), true, 200));
    const std::string path = Write("x.ts", ts);
    // The channel list shares the stem of "x.ts" and lies beside it. It is closed at the end of
    // this statement, before FindAudioPids looks for names.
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
    // Without an audio PID the result is one entry with PID 0 and no name, not an empty list.
    EXPECT_EQ(none, (TPidList{{0, ""}}));
}
