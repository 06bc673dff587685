// The title rules: which RT+ messages start, continue and end a title, for the ways stations
// send RT+ (title and artist in one message or apart; the item toggle flipped once per song,
// with every message, or never).
#include "core/scan/Scan.h"
#include "core/titles/Titles.h"

#include "tests/support/Printers.h"
#include "tests/support/TempDir.h"
#include "tools/rdsgen/RdsGen.h"

#include <gtest/gtest.h>

using namespace quillon;
namespace rg = quillon::rdsgen;

namespace {

// Checks how RT+ messages are turned into titles, first on records built by hand and then on a
// whole recording. The small builders make one TrdsData each, and a table of such lists goes
// through FindTitles() with the expected titles beside it. The style test writes a script for each
// way of sending, has it rendered to an MP2 file, scans that file and passes the records to the
// same FindTitles(). Its expected times come from the generator's own log of sent messages. The
// last test covers the texts made from a title.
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
    // Without an artist, tag 2 keeps its defaults, so the message has no artist tag at all. An
    // empty title is different: it still goes out as an ItemTitle tag, just with no text, and one
    // case relies on that.
    if (!artist.empty()) {
        p.Tag2Type = rtpItemArtist;
        p.Tag2Text = artist;
    }
    p.ItemToggle = static_cast<std::uint8_t>(toggle);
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

// A message that names only the title, or only the artist, as some stations send them apart.
TrdsData Title(std::int64_t ms, const std::string& title, int toggle) {
    return Tagged(ms, rtpItemTitle, title, toggle);
}
// Carries no title, so FindTitles() has to join it with a Title() message. Title at 1000 and
// artist at 3000 with the same toggle must give one title that starts at 1000.
TrdsData Artist(std::int64_t ms, const std::string& artist, int toggle) {
    return Tagged(ms, rtpItemArtist, artist, toggle);
}

// Running bit 0 with dummy tags, as stations send during speech.
TrdsData Speech(std::int64_t ms, int toggle) {
    // Running bit and tags stay at the defaults of TRTPlus. Going through Rt() still sets
    // HasRTPlus, and that separates this message, which ends a title, from Plain(), which leaves
    // it open.
    TRTPlus p;
    p.ItemToggle = static_cast<std::uint8_t>(toggle);
    return Rt(ms, p);
}

// A slogan without RT+.
TrdsData Plain(std::int64_t ms) {
    // HasRTPlus is left alone here, so the record has a text but no tags to act on.
    TrdsData r;
    r.RadioText = "Radio Isartal";
    r.PlayTime = ms;
    return r;
}

} // namespace

// The toggle alone decides little. Song A by X sent again with the toggle flipped stays one title,
// and so does a flipped album tag. A flipped news tag ends the title, and a flipped message with
// only the artist X starts a new one with an empty title text, because nothing in it repeats the
// open title's text.
TEST(Titles, Rules) {
    struct Case {
        const char* name;
        // In order of play time. Example with one toggle throughout: title A at 1000 and artist X
        // at 3000 form one title; artist Y at 30000 contradicts X and starts the next; title B at
        // 32000 then fills its empty text instead of starting a third.
        TRecordList records;
        // Start, end, artist, title, album. A title followed directly by another ends at that
        // one's start, and one whose end equals its start does not appear.
        TTitleList expected;
    } cases[] = {
        {"repeated tags and slogans in between continue the title",
         {Plain(0), Song(1000, "A", "X", 0), Plain(5000), Song(10000, "A", "X", 0),
          Tagged(12000, rtpProgramHomepage, "www", 0)},
         {{1000, 60000, "X", "A", ""}}},
        {"another title text starts a new title",
         {Song(1000, "A", "X", 0), Song(30000, "B", "X", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 60000, "X", "B", ""}}},
        {"the same song again with the toggle flipped stays one title",
         {Song(1000, "A", "X", 0), Song(30000, "A", "X", 1)},
         {{1000, 60000, "X", "A", ""}}},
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
        {"the album seen while the title is open, not before it; a flipped toggle keeps it open",
         {Tagged(500, rtpItemAlbum, "Before", 0), Song(1000, "A", "X", 1),
          Tagged(5000, rtpItemAlbum, "Harbour Lights", 0), Tagged(9000, rtpItemAlbum, "Later", 1)},
         {{1000, 60000, "X", "A", "Harbour Lights"}}},
        {"an empty title text names no title; tags in either order",
         {Song(1000, "", "X", 0), Rt(2000, TRTPlus{"Y", "B", rtpItemArtist, rtpItemTitle, 1, 1})},
         {{1000, 2000, "X", "", ""}, {2000, 60000, "Y", "B", ""}}},
        {"an artist without a title opens a title",
         {Plain(0), Artist(1000, "X", 0), Speech(20000, 0)},
         {{1000, 20000, "X", "", ""}}},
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

        // Title and artist in messages of their own, with one toggle per song.
        {"apart, title first",
         {Title(1000, "A", 0), Artist(3000, "X", 0), Title(11000, "A", 0), Artist(13000, "X", 0),
          Title(30000, "B", 1), Artist(32000, "Y", 1), Title(40000, "C", 0), Artist(42000, "Y", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 40000, "Y", "B", ""}, {40000, 60000, "Y", "C", ""}}},
        {"apart, artist first, the next song by the same artist",
         {Artist(1000, "X", 0), Title(3000, "A", 0), Artist(11000, "X", 0), Title(13000, "A", 0),
          Artist(30000, "X", 1), Title(32000, "B", 1), Artist(40000, "Y", 0), Title(42000, "C", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 40000, "X", "B", ""}, {40000, 60000, "Y", "C", ""}}},
        {"apart: another artist with the same toggle starts a new title",
         {Title(1000, "A", 0), Artist(3000, "X", 0), Artist(30000, "Y", 0), Title(32000, "B", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 60000, "Y", "B", ""}}},
        {"apart: a flipped toggle without the open title's title starts a new title",
         {Song(1000, "A", "X", 0), Artist(30000, "X", 1)},
         {{1000, 30000, "X", "A", ""}, {30000, 60000, "X", "", ""}}},

        // The toggle flipped with every message.
        {"toggle flips with every message; the album and a missing artist keep the title",
         {Song(1000, "A", "X", 0), Song(5000, "A", "X", 1), Tagged(7000, rtpItemAlbum, "L", 0),
          Song(9000, "A", "", 1), Song(13000, "A", "X", 0), Song(30000, "B", "Y", 1),
          Song(34000, "B", "Y", 0)},
         {{1000, 30000, "X", "A", "L"}, {30000, 60000, "Y", "B", ""}}},
        {"a flipped toggle with the same title fills an empty artist",
         {Song(1000, "A", "", 0), Song(5000, "A", "X", 1), Song(9000, "A", "X", 0)},
         {{1000, 60000, "X", "A", ""}}},
        {"a flipped toggle with the same title and another artist starts a new title",
         {Song(1000, "Intro", "X", 0), Song(5000, "Intro", "Y", 1)},
         {{1000, 5000, "X", "Intro", ""}, {5000, 60000, "Y", "Intro", ""}}},

        // The toggle never flipped.
        {"toggle never flips: news of the same toggle change nothing, running 0 ends",
         {Song(1000, "A", "X", 0), Tagged(20000, rtpInfoNews, "Nachrichten", 0),
          Song(30000, "B", "Y", 0), Speech(50000, 0), Song(55000, "C", "Z", 0)},
         {{1000, 30000, "X", "A", ""}, {30000, 50000, "Y", "B", ""}, {55000, 60000, "Z", "C", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 60000 is the length of the recording in ms; a title still open after the last record
        // ends there.
        EXPECT_EQ(FindTitles(c.records, 60000), c.expected);
    }
}

namespace {

// How a station sends RT+ for a song.
enum class TStyle {
    OneMessagePerSongToggle, // title and artist in one message, one toggle per song
    // Three messages per song give the toggles 0 1 0, then 1 0 1, then 0 1 0, so a flip occurs
    // within songs as well as between them.
    OneMessageEveryToggle,   // title and artist in one message, the toggle flipped every time
    // Only a change of the texts can separate the songs here.
    OneMessageNoToggle,      // title and artist in one message, the toggle never flipped
    ApartTitleFirst,         // "Titel: …" then "Interpret: …", one toggle per song
    // The hardest change is at 40 s: the artist is the same as before, so the flipped toggle is
    // the only sign of a new song until its title comes at 42 s.
    ApartArtistFirst,        // "Interpret: …" then "Titel: …", one toggle per song
};

struct TSong {
    // Seconds from the start of the recording. A song's last message can come 4 * 2 + 2 = 10 s
    // after this, so the next song or the speech must start later than that.
    int StartS;
    const char* Artist;
    const char* Title;
};

// Three songs, the last two by the same artist, then speech (running bit 0) at 52 s.
const TSong kSongs[] = {{2, "Zoë Brückner", "Grüße aus Tölz"},
                        {22, "The Lakeside Five", "Blue Morning"},
                        {40, "The Lakeside Five", "Harbour Lights"}};
// After the last song message, which comes at 50 s at the latest, and before the script's end at
// 60 s.
constexpr int kSpeechS = 52;

// The songs as a station of this style sends them: each song's messages three times, 4 s apart;
// messages sent apart come 2 s after each other.
std::string StyleScript(TStyle style) {
    std::string script = "end 01:00\n00:00 rt Radio Isartal\n";
    // Runs on across songs; restarting it would send toggle 0 twice in a row where two songs meet.
    int messages = 0;
    // The minute is fixed at 00, so this holds for seconds 0 to 59 only.
    const auto at = [](int s) {
        return "00:" + std::string(s < 10 ? "0" : "") + std::to_string(s);
    };
    // Text and tags are queued at the same second, so they belong together, and count as one
    // message.
    const auto send = [&](int s, const std::string& text, const std::string& tags, int toggle) {
        script += at(s) + " rt " + text + "\n" + at(s) + " rtplus " + tags +
                  " toggle=" + std::to_string(toggle) + "\n";
        ++messages;
    };
    for (std::size_t i = 0; i < std::size(kSongs); ++i) {
        const TSong& song = kSongs[i];
        const std::string artist = std::string("artist=\"") + song.Artist + "\"";
        const std::string title = std::string("title=\"") + song.Title + "\"";
        // 0, 1, 0 for the three songs: neighbours always differ.
        const int songToggle = static_cast<int>(i % 2);
        for (int round = 0; round < 3; ++round) {
            const int s = song.StartS + 4 * round;
            switch (style) {
            case TStyle::OneMessagePerSongToggle:
            case TStyle::OneMessageEveryToggle:
            case TStyle::OneMessageNoToggle:
                send(s, std::string(song.Artist) + " - " + song.Title, artist + " " + title,
                     style == TStyle::OneMessagePerSongToggle ? songToggle
                     : style == TStyle::OneMessageEveryToggle ? messages % 2
                                                              : 0);
                break;
            case TStyle::ApartTitleFirst:
                send(s, std::string("Titel: ") + song.Title, title, songToggle);
                send(s + 2, std::string("Interpret: ") + song.Artist, artist, songToggle);
                break;
            case TStyle::ApartArtistFirst:
                send(s, std::string("Interpret: ") + song.Artist, artist, songToggle);
                send(s + 2, std::string("Titel: ") + song.Title, title, songToggle);
                break;
            }
        }
    }
    // Toggle 0 is also what the last song message carries in each style, so the running bit alone
    // has to end the title. The text names the song once more, but without a tag for it.
    script += at(kSpeechS) + " rt Das war Harbour Lights, gleich kommt das Wetter\n" +
              at(kSpeechS) + " rtplus 0 0 0 running=0 toggle=0\n";
    return script;
}

// The play time at which the RadioText queued at this second arrives.
std::int64_t ArrivalMs(const rg::TResult& result, int s) {
    // A message arrives later than it is queued, so the log is searched by queue time. The kind
    // has to match too, because the tags are queued at the same second.
    for (const rg::TSentMessage& m : result.Messages)
        if (m.Kind == rg::TEventKind::RadioText && m.QueuedMs == s * 1000) return m.TimeMs;
    // Not fatal, since FAIL() cannot be used in a function that returns a value. The -1 then goes
    // into the expected titles.
    ADD_FAILURE() << "no RadioText queued at " << s << " s";
    return -1;
}

class TitleStyleTest : public quillon::test::TempDirTest {};

} // namespace

TEST_F(TitleStyleTest, EachStyleGivesOneTitlePerSong) {
    const std::pair<TStyle, const char*> styles[] = {
        {TStyle::OneMessagePerSongToggle, "one message, one toggle per song"},
        {TStyle::OneMessageEveryToggle, "one message, the toggle flipped with every message"},
        {TStyle::OneMessageNoToggle, "one message, the toggle never flipped"},
        {TStyle::ApartTitleFirst, "title and artist apart, title first"},
        {TStyle::ApartArtistFirst, "title and artist apart, artist first"},
    };
    for (const auto& [style, name] : styles) {
        SCOPED_TRACE(name);
        const rg::TScript script = rg::ParseScript(StyleScript(style));
        rg::TProgram program;
        program.Events = script.Events;
        const std::string path = (dir / "station.mp2").string();
        // 60000 ms matches the script's "end 01:00". The result lists when each message was sent,
        // which the expected times below need.
        const rg::TResult result = rg::WriteMp2(path, program, {60000, 0});
        TRecordList records;
        // Fills the records and returns the play time, which FindTitles() needs as the end for a
        // title still open.
        const std::int64_t duration = ScanMpegAudioFile(path, records);

        TTitleList expected;
        for (std::size_t i = 0; i < std::size(kSongs); ++i) {
            // A title runs until the first message of the next song arrives, the last one until
            // the speech: queued at 2, 22, 40 and 52 s. This holds for the apart styles too, as
            // whichever half comes first opens the title.
            const int end = i + 1 < std::size(kSongs) ? kSongs[i + 1].StartS : kSpeechS;
            expected.push_back({ArrivalMs(result, kSongs[i].StartS), ArrivalMs(result, end),
                                kSongs[i].Artist, kSongs[i].Title, ""});
        }
        EXPECT_EQ(FindTitles(records, duration), expected);
    }
}

TEST(Titles, TimeTextAndName) {
    EXPECT_EQ(TitleTimeText(3723456), "01:02:03.456");
    // 25 hours: the hours run on past 24 instead of starting again at 00.
    EXPECT_EQ(TitleTimeText(90000000), "25:00:00.000");
    EXPECT_EQ(TitleName({0, 1, "X", "A", ""}), "X - A");
    // The separator appears only when both texts are there.
    EXPECT_EQ(TitleName({0, 1, "", "A", ""}), "A");
    EXPECT_EQ(TitleName({0, 1, "X", "", ""}), "X");
}
