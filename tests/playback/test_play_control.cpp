// The play button's decision, following the caret, the caption and the volume wheel, with the
// internal player on a generated recording and stand-in external players.
#include "playback/PlayControl.h"
#include "tests/playback/PlaybackTestSupport.h"

namespace quillon {
namespace {

using test::Recording;
using test::TCountedCalls;
using test::TStandInFolder;

// The first eight characters are the time field, and at least one more must follow. Without colons
// in the third and sixth place the line counts as having no time, which is no error: "1:02:03" has
// its first colon one place too early.
TEST(GetLineTime, ReadsTheTimeAtTheStartOfAListLine) {
    const struct {
        const char* Line;
        std::optional<TLineTime> Time;
    } table[] = {
        {"00:01:05    Die Sendung", TLineTime{0, 1, 5}},
        {"23:59:59    x", TLineTime{23, 59, 59}},
        {"25:07:33    a day and more", TLineTime{25, 7, 33}},
        {"99:59:59    x", TLineTime{99, 59, 59}},
        {"12:34:56x", TLineTime{12, 34, 56}},
        {"12:34:56", std::nullopt}, // 8 characters only
        {"", std::nullopt},
        {"/home/radio/aufnahme.mp2", std::nullopt},
        {"Sendung 12:34:56", std::nullopt},
        {"1:02:03     edited", std::nullopt},
        {" 1:02:03    blanks around a field", TLineTime{1, 2, 3}},
        {"01: 2:3     x", TLineTime{1, 2, 3}},
    };
    for (const auto& row : table)
        EXPECT_EQ(GetLineTime(QString::fromUtf8(row.Line)), row.Time) << row.Line;
    // 1 * 3600 + 2 * 60 + 3 = 3723.
    EXPECT_EQ(TLineTime(1, 2, 3).TotalSeconds(), 3723);
    EXPECT_EQ(TLineTime(0, 1, 5).Milliseconds(), 65000);
}

// These lines have their colons in the right places, so they are taken as timed lines; a field
// that is no number or is above 59 then throws instead of giving an empty result.
TEST(GetLineTime, ThrowsForATimeThatIsNone) {
    for (const char* line : {"00:60:00    x", "00:00:60    x", "ab:cd:ef    x", "0x:01:02    x",
                             "  :01:02    x", "-1:01:02    x", "ü1:01:02    x"}) {
        try {
            GetLineTime(QString::fromUtf8(line));
            ADD_FAILURE() << "no error for " << line;
        } catch (const TTimeError& e) {
            // The message quotes the first eight characters, not bytes. The line with "ü" shows
            // the difference, since that letter takes two bytes in UTF-8.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      "'" + QString::fromUtf8(line).left(8) + "' ist keine gültige Uhrzeit");
        }
    }
}

// One wheel notch is 120 and moves the volume by 4. The result is clamped: 98 + 4 gives 100 and 2
// - 4 gives 0.
TEST(WheelVolume, StepsByFourWithinTheSlider) {
    EXPECT_EQ(WheelVolume(50, 120), 54);
    EXPECT_EQ(WheelVolume(50, -120), 46);
    EXPECT_EQ(WheelVolume(98, 120), 100);
    EXPECT_EQ(WheelVolume(2, -120), 0);
    EXPECT_EQ(WheelVolume(50, 0), 50);
}

struct PlayControlTest : ::testing::Test {
    TStandInFolder Programs;
    TCountedCalls Counted;
    // Must stay the last of the three members: its initialiser calls Players(), which reads
    // Programs, and it takes its calls from Counted, so both have to be constructed before it.
    TPlayControl Control{Players(), Counted.Calls()};

    TExternalPlayers Players() {
        TExternalPlayers players;
        players.ProgramFolder = Programs.Path();
        players.SearchPaths = {Programs.FilePath(QStringLiteral("nowhere"))};
        players.MpvSocket = Programs.FilePath(QStringLiteral("mpv.sock"));
        players.SleepTime = 0;
        return players;
    }

    TPlayRequest Request(const QString& line, int player = pcIntern,
                         const QString& caption = kCaptionPlay) {
        return {Recording(120000), line, 100, player, caption};
    }
};

TEST_F(PlayControlTest, DetectsThePlayersInTheProgramFolder) {
    Control.DetectPlayers();
    EXPECT_TRUE(Control.ExternalFound[0] && Control.ExternalFound[1]);
    // Slot 0 is mpv and slot 1 is vlc. Detecting again has to clear the flag of a player that has
    // gone, not just set flags for new ones.
    QFile::remove(Programs.FilePath(QStringLiteral("vlc")));
    Control.DetectPlayers();
    EXPECT_TRUE(Control.ExternalFound[0]);
    EXPECT_FALSE(Control.ExternalFound[1]);
}

TEST_F(PlayControlTest, PlayStartsAtTheCaretLineAndTheNextClickStops) {
    EXPECT_EQ(Control.PlayClick(Request(QStringLiteral("00:01:05    Titel"))), kCaptionStop);
    ASSERT_TRUE(Control.Graph);
    EXPECT_TRUE(Control.Running());
    EXPECT_EQ(Counted.Values("time-pos"), std::vector<double>{65.0});
    EXPECT_EQ(Counted.Values("volume"), std::vector<double>{100.0});
    // The caption passed in does not decide the result; whether the graph is running does. Each of
    // the two calls in this test therefore passes the opposite caption.
    EXPECT_EQ(Control.RefreshedCaption(kCaptionPlay), kCaptionStop);

    EXPECT_EQ(Control.PlayClick(Request(QString(), pcIntern, kCaptionStop)), kCaptionPlay);
    EXPECT_FALSE(Control.Graph);
    EXPECT_EQ(Control.RefreshedCaption(kCaptionStop), kCaptionPlay);
}

TEST_F(PlayControlTest, ALinePastADayPlaysFromItsTime) {
    EXPECT_EQ(Control.PlayClick(Request(QStringLiteral("25:07:33    Titel"))), kCaptionStop);
    // 25 * 3600 + 7 * 60 + 33 = 90453; the hours are not wrapped at 24.
    EXPECT_EQ(Counted.Values("time-pos"), std::vector<double>{90453.0});
}

// Reading the line before stopping would throw TTimeError for minute 61 and leave the sound
// playing.
TEST_F(PlayControlTest, StoppingNeverReadsTheCaretLine) {
    Control.PlayClick(Request(QStringLiteral("00:00:10    x")));
    ASSERT_TRUE(Control.Running());
    // An edited line whose time is none: "Stoppen" stops all the same.
    EXPECT_EQ(Control.PlayClick(Request(QStringLiteral("12:61:30    x"), pcIntern, kCaptionStop)),
              kCaptionPlay);
    EXPECT_FALSE(Control.Graph);
}

TEST_F(PlayControlTest, LineWithoutTimePlaysFromTheStart) {
    EXPECT_EQ(Control.PlayClick(Request(QStringLiteral("/radio/aufnahme.mp2"))), kCaptionStop);
    // The seek to 0 is sent explicitly even though the line has no time.
    EXPECT_EQ(Counted.Values("time-pos"), std::vector<double>{0.0});
}

TEST_F(PlayControlTest, FileThatCannotBePlayedLeavesTheSlotEmpty) {
    TPlayRequest request = Request(QStringLiteral("00:01:05    x"));
    request.AudioFileName = Programs.FilePath(QStringLiteral("missing.mp2"));
    EXPECT_EQ(Control.PlayClick(request), kCaptionPlay);
    // The invalid graph is not kept, so a filled slot means a playable file.
    EXPECT_FALSE(Control.Graph);
}

TEST_F(PlayControlTest, AnotherFileReplacesTheGraph) {
    Control.PlayClick(Request(QStringLiteral("00:00:10    x")));
    // The caption says "Stoppen" as the first file is playing, yet the click must not end in a
    // stop, because the file name differs from that of the graph in the slot.
    TPlayRequest other = Request(QStringLiteral("00:00:01    x"), pcIntern, kCaptionStop);
    other.AudioFileName = Recording(30000);
    // The new graph is built and found not running: it starts.
    EXPECT_EQ(Control.PlayClick(other), kCaptionStop);
    ASSERT_TRUE(Control.Graph);
    EXPECT_EQ(Control.Graph->FileName(), other.AudioFileName);
    EXPECT_TRUE(Control.Running());
}

TEST_F(PlayControlTest, CaretSeeksOnlyWhenItMovesToAnotherTimedLine) {
    Control.SelectionChange(3, QStringLiteral("00:00:30    x")); // no graph: nothing
    EXPECT_EQ(Control.LastSeekLine, 0);
    Control.PlayClick(Request(QStringLiteral("00:00:10    x")));

    Control.SelectionChange(0, QStringLiteral("00:00:20    x")); // same line as last seek
    Control.SelectionChange(3, QStringLiteral("00:00:30    x"));
    Control.SelectionChange(3, QStringLiteral("00:00:30    x")); // within the line
    Control.SelectionChange(4, QString());                       // no time: remembered
    Control.SelectionChange(3, QStringLiteral("00:00:30    x"));
    EXPECT_EQ(Counted.Values("time-pos"), (std::vector<double>{10.0, 30.0, 30.0}));
    EXPECT_EQ(Control.LastSeekLine, 3);
    EXPECT_THROW(Control.SelectionChange(5, QStringLiteral("00:00:99    x")), TTimeError);

    // After a search has moved the caret, even the line followed last is sought again.
    Control.SelectionChange(3, QStringLiteral("00:00:30    x"));
    // Whatever the call before logged is dropped here. The repeat that follows adds nothing, so
    // the single 30 at the end is due to ForgetSeekLine.
    Counted.Log.clear();
    Control.SelectionChange(3, QStringLiteral("00:00:30    x"));
    Control.ForgetSeekLine();
    Control.SelectionChange(3, QStringLiteral("00:00:30    x"));
    EXPECT_EQ(Counted.Values("time-pos"), std::vector<double>{30.0});
}

TEST_F(PlayControlTest, VolumeChangeReachesAGraphInTheSlot) {
    // With no graph in the slot this has no effect and is not remembered: the click below starts
    // with the 100 from its request.
    Control.VolumeChange(10);
    Control.PlayClick(Request(QString()));
    Control.VolumeChange(10);
    // Slider value 10 is an attenuation of -5000, about 14.7 on the player's scale.
    EXPECT_EQ(Counted.Values("volume"), (std::vector<double>{100.0, MpvVolume(-5000)}));
}

TEST_F(PlayControlTest, BadTimeStopsTheClick) {
    // Internal: nothing has changed yet.
    EXPECT_THROW(Control.PlayClick(Request(QStringLiteral("00:75:00    x"))), TTimeError);
    EXPECT_FALSE(Control.Graph);

    // External: the internal player is gone by then, and no player starts.
    Control.ExternalFound[0] = true;
    Control.PlayClick(Request(QString()));
    ASSERT_TRUE(Control.Running());
    // The order on the external path is: drop the graph, read the time, start the player. The
    // exception in the middle step therefore leaves neither of them playing.
    EXPECT_THROW(Control.PlayClick(Request(QStringLiteral("00:75:00    x"), pcExternal0)),
                 TTimeError);
    EXPECT_FALSE(Control.Graph);
    // Programs start in the background, so a wrongly started one gets time to leave its trace
    // before the check.
    QThread::msleep(300);
    EXPECT_FALSE(Programs.Started(QStringLiteral("mpv")));
}

TEST_F(PlayControlTest, ExternalChoiceStopsTheGraphAndStartsThePlayer) {
    // The flag is set by hand; PlayClick goes by it and does not detect the players itself.
    Control.ExternalFound[1] = true;
    Control.PlayClick(Request(QString()));
    // A line past a day starts the player there, not 24 hours early.
    const QString caption =
        Control.PlayClick(Request(QStringLiteral("25:07:33    x"), pcExternal1));
    // The caption is left as it was; the page change refreshes it.
    EXPECT_EQ(caption, kCaptionPlay);
    EXPECT_FALSE(Control.Graph);
    const auto arguments = Programs.WaitForArguments(QStringLiteral("vlc"));
    ASSERT_TRUE(arguments);
    // Wrapped at 24 hours the start time would be 4053, that is 90453 - 86400.
    EXPECT_EQ(arguments->first(), QStringLiteral("--start-time=90453"));
}

TEST_F(PlayControlTest, StopCaptionOrMissingPlayerMeansTheInternalPlayer) {
    // Caption "Stoppen" with the first slot chosen and found: the click stops the internal player.
    Control.ExternalFound[0] = true;
    Control.PlayClick(Request(QString()));
    // The caption outranks the chosen player: while it says "Stoppen", the external slot is not
    // considered.
    EXPECT_EQ(Control.PlayClick(Request(QString(), pcExternal0, kCaptionStop)), kCaptionPlay);
    EXPECT_FALSE(Control.Graph);

    // The second slot chosen but not found: the internal player starts.
    EXPECT_EQ(Control.PlayClick(Request(QString(), pcExternal1)), kCaptionStop);
    EXPECT_TRUE(Control.Running());
    QThread::msleep(300);
    EXPECT_FALSE(Programs.Started(QStringLiteral("mpv")));
    EXPECT_FALSE(Programs.Started(QStringLiteral("vlc")));
}

} // namespace
} // namespace quillon
