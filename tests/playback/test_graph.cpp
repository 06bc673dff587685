// The internal player on libmpv, with audio output "null", on generated recordings.
#include "playback/Graph.h"
#include "tests/playback/PlaybackTestSupport.h"
#include "tests/support/PcmOutput.h"

#include <QTemporaryDir>

#include <cmath>

namespace quillon {
namespace {

using test::Recording;
using test::TCountedCalls;
using test::WaitUntil;

// Between the ends the expected values are 5000 * log10(volume / 100), rounded: volume 50 gives
// -1505 and volume 2 gives -8495. The curve reaches -10000 at volume 1, and 0 and negative volumes
// stay there; volumes above 100 stay at 0.
TEST(VolumeAttenuation, FollowsTheSliderTable) {
    const struct {
        int Volume;
        int Attenuation;
    } table[] = {{-5, -10000}, {0, -10000}, {1, -10000}, {2, -8495}, {5, -6505}, {10, -5000},
                 {25, -3010},  {50, -1505}, {75, -625},  {90, -229}, {100, 0},   {150, 0}};
    for (const auto& row : table)
        EXPECT_EQ(VolumeAttenuation(row.Volume), row.Attenuation) << "volume " << row.Volume;
}

TEST(VolumeAttenuation, MpvVolumeGivesTheSameAmplitude) {
    for (const int attenuation : {-10000, -8495, -5000, -1505, -229, 0}) {
        // The player's volume is taken as the cube root of the amplitude, in percent. An
        // attenuation of -1505 is -15.05 dB, an amplitude of about 0.177, so MpvVolume gives about
        // 56.1. Cubing it again has to lead back to the same decibels.
        const double amplitude = std::pow(MpvVolume(attenuation) / 100.0, 3.0);
        EXPECT_NEAR(20.0 * std::log10(amplitude), attenuation / 100.0, 1e-9) << attenuation;
    }
    EXPECT_DOUBLE_EQ(MpvVolume(0), 100.0);
}

TEST(Graph, FileThatCannotBePlayedGivesAnInvalidGraph) {
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.mp2"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .mp2 but the content is no audio, so the file exists and opens, and only
    // decoding can reject it.
    file.write(QByteArray(4096, 'x'));
    file.close();

    for (const QString& name :
         {folder.filePath(QStringLiteral("missing.mp2")), text, QString(), folder.path()}) {
        // Declared outside the graph's block so that the log can still be read after the graph is
        // destroyed.
        TCountedCalls counted;
        {
            TGraph graph(name, counted.Calls());
            EXPECT_FALSE(graph.Valid()) << name.toStdString();
            EXPECT_TRUE(graph.FileName().isEmpty());
            // On an invalid graph the setters have no effect: the state stays 0, the position 0.0,
            // and no call is logged.
            graph.SetVolume(50);
            graph.SetPosition(10.0);
            graph.SetState(2);
            EXPECT_EQ(graph.State(), 0);
            EXPECT_EQ(graph.GetPosition(), 0.0);
        }
        // Checked after the block, so this covers the destructor as well: an invalid graph sends
        // no pause when it goes.
        EXPECT_TRUE(counted.Log.empty()) << name.toStdString();
    }
}

TEST(Graph, RelativeNameIsAFileNeverAUrl) {
    // "http://x.mp2" names the file x.mp2 in the folder "http:" of the current folder.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("http:")));
    ASSERT_TRUE(QFile::copy(Recording(30000), folder.filePath(QStringLiteral("http:/x.mp2"))));
    // The current folder belongs to the whole process, so it is put back before the temporary
    // folder is removed. Between the change and the restore there are only EXPECT checks, as a
    // failing ASSERT would return without restoring it.
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    {
        const QString name = QStringLiteral("http://x.mp2");
        TGraph graph(name);
        EXPECT_TRUE(graph.Valid());
        EXPECT_EQ(graph.FileName(), name);
    }
    QDir::setCurrent(current);
}

TEST(Graph, PlaysFromTheStartPosition) {
    const QString path = Recording(120000);
    TCountedCalls counted;
    TGraph graph(path, counted.Calls());
    ASSERT_TRUE(graph.Valid());
    EXPECT_EQ(graph.FileName(), path);
    EXPECT_EQ(graph.State(), 0);

    // Volume and position are set while the graph is still stopped; both have to be in effect when
    // playing starts.
    graph.SetVolume(50);
    graph.SetPosition(65.0);
    graph.SetState(2);
    EXPECT_EQ(graph.State(), 2);
    // Slider value 50 passes through both conversions, first to -1505 and then to the player's
    // scale.
    EXPECT_EQ(counted.Values("volume"), std::vector<double>{MpvVolume(-1505)});
    // Playing on from 65 s: the position moves past it and stays near it.
    double position = 0.0;
    EXPECT_TRUE(WaitUntil([&] { return (position = graph.GetPosition()) > 65.2; }));
    EXPECT_LT(position, 70.0);

    // A negative position is raised to 0. The player was past 65 s, so a reading below 5 s can
    // only come from this seek.
    graph.SetPosition(-3.5);
    EXPECT_EQ(counted.Values("time-pos").back(), 0.0);
    EXPECT_TRUE(WaitUntil([&] { return graph.GetPosition() < 5.0; }));
}

TEST(Graph, SetStateAsksThePlayerOnlyOnAChange) {
    TCountedCalls counted;
    TGraph graph(Recording(120000), counted.Calls());
    ASSERT_TRUE(graph.Valid());

    graph.SetState(0); // already stopped
    EXPECT_TRUE(counted.Log.empty());
    graph.SetState(2);
    graph.SetState(2);
    EXPECT_EQ(counted.Values("pause"), std::vector<double>{0});
    // A state outside the known ones is ignored. The whole log is counted here, so no call of
    // another kind may have been made either.
    graph.SetState(7);
    EXPECT_EQ(counted.Log.size(), 1u);

    // A failed call keeps the state, and the same state is asked for again.
    counted.FailNext = 1;
    // The failed call is logged too. That is why "pause" shows 1 twice below: once for the refused
    // request, once for the repeat that succeeds.
    graph.SetState(1);
    EXPECT_EQ(graph.State(), 2);
    graph.SetState(1);
    EXPECT_EQ(graph.State(), 1);
    EXPECT_EQ(counted.Values("pause"), (std::vector<double>{0, 1, 1}));
}

TEST(Graph, DestructionStopsThePlayer) {
    TCountedCalls counted;
    {
        TGraph graph(Recording(120000), counted.Calls());
        ASSERT_TRUE(graph.Valid());
        graph.SetState(2);
    }
    // The 0 comes from SetState(2), the 1 from the destructor.
    EXPECT_EQ(counted.Values("pause"), (std::vector<double>{0, 1}));
}

TEST(Graph, StaysRunningAtTheEndAndPlaysAgainFromANewPosition) {
    TGraph graph(Recording(1500));
    ASSERT_TRUE(graph.Valid());
    graph.SetState(2);
    // Played to the end: the position stops near 1.5 s, the state is still running.
    EXPECT_TRUE(WaitUntil([&] {
        const double at = graph.GetPosition();
        QThread::msleep(200);
        // Two equal readings 200 ms apart mean standing still; the bound of 1.3 s keeps a position
        // that has not yet started to move from passing as the end.
        return at > 1.3 && graph.GetPosition() == at;
    }));
    EXPECT_EQ(graph.State(), 2);

    graph.SetPosition(0.0);
    EXPECT_TRUE(WaitUntil([&] {
        const double at = graph.GetPosition();
        // The upper bound excludes the old position near 1.5 s, the lower one shows that sound is
        // playing again and not just that the seek arrived.
        return at > 0.2 && at < 1.2;
    }));
}

// Polls until the position has stopped moving; where it stopped.
double StoppedPosition(TGraph& graph) {
    double at = -1.0;
    // The result of the wait is not used: after a timeout the last reading is returned, and the
    // caller's comparison fails on it.
    WaitUntil([&] {
        const double before = graph.GetPosition();
        QThread::msleep(200);
        return (at = graph.GetPosition()) == before;
    });
    return at;
}

// A range plays exactly: the sound sent to the output is as long as the range, also the first
// one after loading.
TEST(Graph, PausesWhereTheEndPositionIs) {
    // Must exist before the graph, because it sets the audio output and the current folder that a
    // new player picks up. The graph's block ends before Seconds() is called, as the dump counts
    // only for players that have ended.
    test::TPcmOutput output;
    {
        TGraph graph(Recording(120000));
        ASSERT_TRUE(graph.Valid());
        graph.SetEndPosition(15.0);
        graph.SetPosition(10.0);
        graph.SetState(2);
        EXPECT_NEAR(StoppedPosition(graph), 15.0, 0.05);
        EXPECT_EQ(graph.State(), 2);

        // The state is still running after the stop at 15 s, so a new end and a new position are
        // enough to play on, without another SetState.
        graph.SetEndPosition(22.5);
        graph.SetPosition(20.0);
        EXPECT_NEAR(StoppedPosition(graph), 22.5, 0.05);
    }
    // Both ranges go into one dump: 10 to 15 s and 20 to 22.5 s make 5 + 2.5 = 7.5 s.
    EXPECT_NEAR(output.Seconds(), 7.5, 0.03);

    // Without an end the file plays to its end.
    test::TPcmOutput whole;
    {
        TGraph graph(Recording(1500));
        ASSERT_TRUE(graph.Valid());
        graph.SetEndPosition(1.0);
        // A negative end removes the one set before. If 1.0 still held, the position would stop
        // there and the dump would be half a second short.
        graph.SetEndPosition(-1.0);
        graph.SetPosition(0.0);
        graph.SetState(2);
        EXPECT_NEAR(StoppedPosition(graph), 1.5, 0.05);
    }
    EXPECT_NEAR(whole.Seconds(), 1.5, 0.03);
}

} // namespace
} // namespace quillon
