// The title rules: which RT+ messages start, continue and end a title.
#include "core/Titles.h"

#include "tests/support/Printers.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace quillon {
// Checks FindTitles against a table of record lists, each paired with the titles it must give,
// then checks the time text and the name of a title on their own. Song, Tagged and Speech fill in
// tags, toggle and running bit and hand them to Rt, while Plain makes a message without tags.
// Expected titles read as start, end, artist, title and album, with the end exclusive. This
// printer shows them in readable form when a comparison fails; it stands in namespace quillon
// because GoogleTest finds PrintTo through the namespace of the printed type.
inline void PrintTo(const TTitle& t, std::ostream* os) {
    *os << "[" << t.Start << ", " << t.End << ") \"" << t.Artist << "\" - \"" << t.Title << "\" ("
        << t.Album << ")";
}
} // namespace quillon

namespace {

// Marks the record as carrying RT+, which Plain leaves at its default. The other builders go
// through here, so the flag and the tags cannot get out of step.
TrdsData Rt(std::int64_t ms, TRTPlus p) {
    TrdsData r;
    r.RadioText = "text";
    r.PlayTime = ms;
    r.RTPlus = std::move(p);
    r.HasRTPlus = true;
    return r;
}

// A song's message: ItemTitle and ItemArtist (left out when empty), running.
TrdsData Song(std::int64_t ms, const std::string& title, const std::string& artist, int toggle) {
    TRTPlus p;
    p.Tag1Type = rtpItemTitle;
    p.Tag1Text = title;
    // With an empty artist the second tag keeps its default type, so the message has no artist tag
    // at all rather than an empty one.
    if (!artist.empty()) {
        p.Tag2Type = rtpItemArtist;
        p.Tag2Text = artist;
    }
    p.ItemToggle = static_cast<std::uint8_t>(toggle);
    // A running bit of 0 would end the title, so a song has to carry 1.
    p.ItemRunning = 1;
    return Rt(ms, p);
}

// A message with one tag of another type.
TrdsData Tagged(std::int64_t ms, TRTPlusType type, const std::string& text, int toggle,
                int running = 1) {
    TRTPlus p;
    p.Tag1Type = type;
    p.Tag1Text = text;
    p.ItemToggle = static_cast<std::uint8_t>(toggle);
    p.ItemRunning = static_cast<std::uint8_t>(running);
    return Rt(ms, p);
}

// Running bit 0 with dummy tags, as stations send during speech.
TrdsData Speech(std::int64_t ms, int toggle) {
    // Tags and running bit stay at their defaults and only the toggle is set, so a case can end a
    // title without flipping the toggle.
    TRTPlus p;
    p.ItemToggle = static_cast<std::uint8_t>(toggle);
    return Rt(ms, p);
}

// A slogan without RT+.
TrdsData Plain(std::int64_t ms) {
    TrdsData r;
    r.RadioText = "Radio Isartal";
    r.PlayTime = ms;
    return r;
}

} // namespace

TEST(Titles, Rules) {
    struct Case {
        const char* name;
        TRecordList records;
        // A title still open at the end is closed at 60000, the end time passed to FindTitles. In
        // the toggle case the second message closes the first title at 30000, and its own title
        // runs on to 60000.
        TTitleList expected;
    } cases[] = {
        {"repeated tags and slogans in between continue the title",
         {Plain(0), Song(1000, "A", "X", 0), Plain(5000), Song(10000, "A", "X", 0),
          Tagged(12000, rtpProgramHomepage, "www", 0)},
         {{1000, 60000, "X", "A", ""}}},
        {"another title text starts a new title",
         {Song(1000, "A", "X", 0), Song(30000, "B", "X", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 60000, "X", "B", ""}}},
        {"the toggle bit flips: the same song again",
         {Song(1000, "A", "X", 0), Song(30000, "A", "X", 1)},
         {{1000, 30000, "X", "A", ""}, {30000, 60000, "X", "A", ""}}},
        {"another artist starts a new title",
         {Song(1000, "Intro", "X", 0), Song(30000, "Intro", "Y", 0)},
         {{1000, 30000, "X", "Intro", ""}, {30000, 60000, "Y", "Intro", ""}}},
        {"an artist arriving later completes the title; a missing one later changes nothing",
         {Song(1000, "A", "", 0), Song(4000, "A", "X", 0), Song(8000, "A", "", 0)},
         {{1000, 60000, "X", "A", ""}}},
        {"running bit 0 ends the title, also with dummy tags and the same toggle",
         {Song(1000, "A", "X", 0), Speech(40000, 0), Plain(45000), Speech(50000, 1)},
         {{1000, 40000, "X", "A", ""}}},
        {"a new item that is not a song ends the title",
         {Song(1000, "A", "X", 0), Tagged(40000, rtpInfoNews, "Nachrichten", 1),
          Song(50000, "B", "Y", 0)},
         {{1000, 40000, "X", "A", ""}, {50000, 60000, "Y", "B", ""}}},
        {"other tags of the same item change nothing",
         {Song(1000, "A", "X", 0), Tagged(20000, rtpInfoNews, "Nachrichten", 0)},
         {{1000, 60000, "X", "A", ""}}},
        {"the album seen while the title is open, not before it",
         {Tagged(500, rtpItemAlbum, "Before", 0), Song(1000, "A", "X", 1),
          Tagged(5000, rtpItemAlbum, "Harbour Lights", 1), Tagged(9000, rtpItemAlbum, "Later", 1)},
         {{1000, 60000, "X", "A", "Harbour Lights"}}},
        {"an empty title text is no title; tags in either order",
         {Song(1000, "", "X", 0), Rt(2000, TRTPlus{"Y", "B", rtpItemArtist, rtpItemTitle, 1, 1})},
         {{2000, 60000, "Y", "B", ""}}},
        {"a title that ends where it starts is left out",
         {Song(1000, "A", "X", 0), Speech(1000, 0), Song(2000, "B", "", 1)},
         {{2000, 60000, "", "B", ""}}},
        {"texts become UTF-8",
         {Song(1000,
               "Gr\xFC\xDF"
               "e aus T\xF6lz",
               "Zo\xEB", 0)},
         {{1000, 60000, "Zoë", "Grüße aus Tölz", ""}}},
        {"no RT+ at all", {Plain(0), Plain(30000)}, {}},
    };
    for (const Case& c : cases) {
        // The rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindTitles(c.records, 60000), c.expected);
    }
}

TEST(Titles, TimeTextAndName) {
    // 3723456 ms is 3600000 + 120000 + 3000 + 456, hence 01:02:03.456. Hours do not wrap after a
    // day: 90000000 ms stays 25 hours.
    EXPECT_EQ(TitleTimeText(3723456), "01:02:03.456");
    EXPECT_EQ(TitleTimeText(90000000), "25:00:00.000");
    // The separator appears only between two non-empty parts.
    EXPECT_EQ(TitleName({0, 1, "X", "A", ""}), "X - A");
    EXPECT_EQ(TitleName({0, 1, "", "A", ""}), "A");
    EXPECT_EQ(TitleName({0, 1, "X", "", ""}), "X");
}
