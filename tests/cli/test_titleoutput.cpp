// The CUE sheet of quillon-scan --titles: what CUE readers can take.
#include "cli/TitleOutput.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Titles lie back to back: each one ends where the next starts, so title i starts at firstStartMs
// + i * lengthMs. Songs(3, 98 * 60000, 60000) starts at minutes 98, 99 and 100.
TTitleList Songs(int count, std::int64_t firstStartMs, std::int64_t lengthMs) {
    TTitleList titles;
    for (int i = 0; i < count; ++i)
        titles.push_back({firstStartMs + i * lengthMs, firstStartMs + (i + 1) * lengthMs, "",
                          "Song " + std::to_string(i + 1), ""});
    return titles;
}

} // namespace

TEST(CueSheet, TextsWithoutWhatReadersTakeForEscapesOrLineEnds) {
    // Every replacement is one character for one, so the CR LF pair becomes two spaces. The path
    // ending in a backslash matters most: left as it is, that backslash would stand right before
    // the closing quote.
    const std::pair<const char*, const char*> cases[] = {
        {"Blue Morning", "\"Blue Morning\""},
        {"AC\\DC", "\"AC/DC\""},
        {"Back \"In\" Black", "\"Back 'In' Black\""},
        {"C:\\Musik\\", "\"C:/Musik/\""},
        {"two\r\nlines\tand a tab", "\"two  lines and a tab\""},
        {"Grüße aus Tölz", "\"Grüße aus Tölz\""},
        {"", "\"\""},
    };
    for (const auto& [text, cue] : cases) EXPECT_EQ(CueText(text), cue) << text;
}

TEST(CueSheet, FileNamesItCannotHoldGiveNoBlock) {
    const TTitleList one = Songs(1, 0, 1000);
    for (const char* name :
         {"/r/say \"hi\".mp2", "/r/a\\b.mp2", "/r/two\nlines.mp2", "/r/cr\r.mp2"}) {
        // A new sheet for each name, so no case depends on what an earlier failure left behind.
        TCueSheet sheet;
        const TCueSheet::TBlock block = sheet.Add(name, one);
        EXPECT_TRUE(block.Failed) << name;
        EXPECT_EQ(block.Text, "") << name;
        EXPECT_NE(block.Message.find(name), std::string::npos) << name;
    }
    // The folder is no part of the entry.
    TCueSheet sheet;
    const TCueSheet::TBlock block = sheet.Add("/r/\"odd\" folder/x.mp2", one);
    EXPECT_FALSE(block.Failed);
    // The 21 characters are the whole FILE line with its newline (17) and the first four of the
    // TRACK line.
    EXPECT_EQ(block.Text.substr(0, 21), "FILE \"x.mp2\" MP3\n  TR");
}

TEST(CueSheet, TracksPast99AndTimesPast99MinutesAreWrittenWithAWarning) {
    struct Case {
        int songs;
        std::int64_t firstStartMs;
        const char* lastIndex;
        bool trackWarning, timeWarning;
    };
    // The last index is firstStartMs plus (songs - 1) minutes. Only a title's start counts for the
    // time warning: two songs from minute 98 end at 100:00 but start at 98 and 99, so there is
    // none. Minutes are never carried into hours.
    const Case cases[] = {
        {99, 0, "    INDEX 01 98:00:00\n", false, false},
        {100, 0, "    INDEX 01 99:00:00\n", true, false},
        {2, 98 * 60000, "    INDEX 01 99:00:00\n", false, false},
        {3, 98 * 60000, "    INDEX 01 100:00:00\n", false, true},
    };
    for (const Case& c : cases) {
        TCueSheet sheet;
        const TCueSheet::TBlock block =
            sheet.Add("/r/long.mp2", Songs(c.songs, c.firstStartMs, 60000));
        EXPECT_FALSE(block.Failed);
        ASSERT_GE(block.Text.size(), 40u);
        // The last INDEX line belongs to the last track.
        EXPECT_EQ(block.Text.substr(block.Text.rfind("    INDEX")), c.lastIndex) << c.songs;
        // Comparing the two booleans also catches a warning that should not be there.
        EXPECT_EQ(block.Message.find("track 99") != std::string::npos, c.trackWarning)
            << c.songs << " " << block.Message;
        EXPECT_EQ(block.Message.find("99 minutes") != std::string::npos, c.timeWarning)
            << c.songs << " " << block.Message;
    }
    // Numbers go on over the recordings; the track warning comes once, where it starts.
    TCueSheet sheet;
    EXPECT_EQ(sheet.Add("/r/a.mp2", Songs(60, 0, 1000)).Message, "");
    const TCueSheet::TBlock b = sheet.Add("/r/b.mp2", Songs(60, 0, 1000));
    EXPECT_NE(b.Text.find("  TRACK 61 AUDIO\n"), std::string::npos);
    EXPECT_NE(b.Text.find("  TRACK 120 AUDIO\n"), std::string::npos);
    EXPECT_EQ(b.Message, "/r/b.mp2: tracks from 100 on are written, but CUE readers stop at "
                         "track 99\n");
    // This is track 121, past the limit too, yet the sheet has already warned.
    EXPECT_EQ(sheet.Add("/r/c.mp2", Songs(1, 0, 1000)).Message, "");
}
