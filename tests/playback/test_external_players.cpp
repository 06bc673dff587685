// The external players with stand-in executables in a temporary program folder, a stand-in mpv
// IPC socket and a stand-in VLC on the tests' private session bus; and once against the real
// mpv when it is installed.
#include "playback/ExternalPlayers.h"
#include "tests/playback/PlaybackTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace quillon {
namespace {

using test::Recording;
using test::TStandInFolder;
using test::TStandInSocket;
using test::WaitUntil;

// A recording name that a shell or an option parser would take apart.
const QString kAwkwardName = QStringLiteral("-x \"Nacht\" 'Mix' $(touch pwned); ä\\b.mp2");

// Trailing zeros of the fraction are dropped, and so is the point when nothing follows it: 65250
// ms gives 65.25, 65000 ms plain 65. The milliseconds keep their leading zeros, as in 3723.001.
TEST(StartSeconds, WritesMillisecondsAsSeconds) {
    EXPECT_EQ(StartSeconds(0), u"0");
    EXPECT_EQ(StartSeconds(65000), u"65");
    EXPECT_EQ(StartSeconds(65250), u"65.25");
    EXPECT_EQ(StartSeconds(3723001), u"3723.001");
    // A negative position is clamped to the start of the recording.
    EXPECT_EQ(StartSeconds(-5), u"0");
}

struct ExternalPlayersTest : ::testing::Test {
    TStandInFolder Programs;
    TExternalPlayers Players;

    void SetUp() override {
        Players.ProgramFolder = Programs.Path();
        Players.SearchPaths = {Programs.FilePath(QStringLiteral("nowhere"))};
        Players.MpvSocket = Programs.FilePath(QStringLiteral("mpv.sock"));
        Players.SleepTime = 0;
        Players.ReplyTimeout = 500;
    }

    QString Audio(const QString& name = QStringLiteral("aufnahme.mp2")) const {
        return Programs.FilePath(name);
    }

    // The list is compared as a whole, so order counts too. The null audio output matches the
    // value that the test main puts into QUILLON_AUDIO_OUTPUT when it is not already set.
    QStringList ExpectedMpvArguments(const QString& path, const QString& start) const {
        return {QStringLiteral("--input-ipc-server=") + Players.MpvSocket,
                QStringLiteral("--force-window=yes"),
                QStringLiteral("--idle=yes"),
                QStringLiteral("--keep-open=yes"),
                QStringLiteral("--start=") + start,
                QStringLiteral("--ao=null"),
                QStringLiteral("--"),
                path};
    }
};

TEST_F(ExternalPlayersTest, FindsPlayersInTheProgramFolderThenOnTheSearchPath) {
    EXPECT_EQ(FindPlayer(Players, kMpvExecutable), Programs.FilePath(QStringLiteral("mpv")));

    // A file that is not executable does not count.
    QFile::setPermissions(Programs.FilePath(QStringLiteral("mpv")), QFile::ReadOwner);
    EXPECT_EQ(FindPlayer(Players, kMpvExecutable), QString());

    // The mpv in the program folder still exists but cannot be executed, so the search has to go
    // past it to this second folder.
    TStandInFolder elsewhere;
    Players.SearchPaths = {elsewhere.Path()};
    EXPECT_EQ(FindPlayer(Players, kMpvExecutable), elsewhere.FilePath(QStringLiteral("mpv")));
    EXPECT_EQ(FindPlayer(Players, QStringLiteral("DVBViewer")), QString());
}

TEST_F(ExternalPlayersTest, StartsMpvWhenNoSocketAnswers) {
    // No socket file at all, then a socket file that nobody listens on.
    PlayWithMpv(Players, Audio(), 65000);
    auto arguments = Programs.WaitForArguments(kMpvExecutable);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, ExpectedMpvArguments(Audio(), QStringLiteral("65")));

    // Without this the second wait would return at once with the arguments of the first run.
    QFile::remove(Programs.FilePath(QStringLiteral("mpv.args")));
    { TStandInSocket gone(Players.MpvSocket, TStandInSocket::Success); }
    ASSERT_TRUE(QFile::exists(Players.MpvSocket));
    PlayWithMpv(Players, Audio(), 1500);
    arguments = Programs.WaitForArguments(kMpvExecutable);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments, ExpectedMpvArguments(Audio(), QStringLiteral("1.5")));
}

TEST_F(ExternalPlayersTest, HandsTheFileToTheMpvOnTheSocket) {
    TStandInSocket socket(Players.MpvSocket, TStandInSocket::Success);
    PlayWithMpv(Players, Audio(kAwkwardName), 65000);

    const auto lines = socket.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject message = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject command = message[QStringLiteral("command")].toObject();
    EXPECT_EQ(command[QStringLiteral("name")].toString(), u"loadfile");
    EXPECT_EQ(command[QStringLiteral("url")].toString(), Audio(kAwkwardName));
    EXPECT_EQ(command[QStringLiteral("flags")].toString(), u"replace");
    const QJsonObject options = command[QStringLiteral("options")].toObject();
    EXPECT_EQ(options[QStringLiteral("start")].toString(), u"65");
    // With --keep-open=yes mpv pauses at the end of a file; a file loaded after that would stay
    // paused unless the option is reset here.
    EXPECT_EQ(options[QStringLiteral("pause")].toString(), u"no");
    // Exactly name, url, flags and options: a further key would fail the test.
    EXPECT_EQ(command.size(), 4);
    EXPECT_TRUE(message[QStringLiteral("request_id")].isDouble());

    QThread::msleep(300);
    EXPECT_FALSE(Programs.Started(kMpvExecutable));
}

TEST_F(ExternalPlayersTest, StartsMpvWhenTheSocketRefusesOrStaysSilent) {
    for (const auto answer : {TStandInSocket::Error, TStandInSocket::Silent}) {
        QFile::remove(Players.MpvSocket);
        QFile::remove(Programs.FilePath(QStringLiteral("mpv.args")));
        TStandInSocket socket(Players.MpvSocket, answer);
        PlayWithMpv(Players, Audio(), 2000);
        // One request went out before the fallback, and it was not repeated on the socket.
        EXPECT_EQ(socket.Lines().size(), 1u);
        EXPECT_TRUE(Programs.WaitForArguments(kMpvExecutable)) << answer;
    }
}

TEST_F(ExternalPlayersTest, AwkwardPathsArriveAsOneArgument) {
    PlayWithMpv(Players, Audio(kAwkwardName), 0);
    PlayWithVlc(Players, Audio(kAwkwardName), 0);
    const auto mpv = Programs.WaitForArguments(kMpvExecutable);
    const auto vlc = Programs.WaitForArguments(kVlcExecutable);
    ASSERT_TRUE(mpv && vlc);
    EXPECT_EQ(mpv->last(), Audio(kAwkwardName));
    EXPECT_EQ(mpv->at(mpv->size() - 2), u"--");
    EXPECT_EQ(*vlc, (QStringList{QStringLiteral("--start-time=0"), QStringLiteral("--"),
                                 Audio(kAwkwardName)}));
    // A shell expanding the name would run its touch command and leave this file in the working
    // directory or in the program folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    EXPECT_FALSE(QFile::exists(Programs.FilePath(QStringLiteral("pwned"))));
}

TEST_F(ExternalPlayersTest, VlcStartsAtOnceWhenNoneIsRunning) {
    Players.SleepTime = 60000; // would be noticed
    PlayWithVlc(Players, Audio(), 65250);
    const auto arguments = Programs.WaitForArguments(kVlcExecutable);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(*arguments,
              (QStringList{QStringLiteral("--start-time=65.25"), QStringLiteral("--"), Audio()}));
}

TEST_F(ExternalPlayersTest, RunningVlcIsAskedToQuitThenVlcStartsAfterSleepTime) {
    const QString marker = Programs.FilePath(QStringLiteral("quit"));
    QProcess running;
    running.start(QStringLiteral(MPRIS_STANDIN_BIN), {marker});
    ASSERT_TRUE(running.waitForStarted());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A started process has not necessarily registered its bus name yet. Without this wait
    // PlayWithVlc could find no running VLC and start one at once.
    ASSERT_TRUE(WaitUntil([&] {
        return bus.interface()
            ->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.vlc"))
            .value();
    }));

    Players.SleepTime = 400;
    QElapsedTimer clock;
    clock.start();
    PlayWithVlc(Players, Audio(), 65000);
    // PlayWithVlc blocks for the sleep time, so the clock can be read right after it returns.
    EXPECT_GE(clock.elapsed(), 400);

    // Only the Quit slot writes the marker, so it proves that the D-Bus call arrived and the
    // process did not end for another reason.
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_TRUE(running.waitForFinished(5000));
    const auto arguments = Programs.WaitForArguments(kVlcExecutable);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->first(), u"--start-time=65");
}

// mpv's reply to a property request on its socket; an invalid value when it gives none.
QJsonValue AskMpv(const QString& socket, const char* property) {
    QLocalSocket connection;
    connection.connectToServer(socket);
    if (!connection.waitForConnected(1000)) return {};
    connection.write(QByteArray("{\"command\":[\"get_property\",\"") + property +
                     "\"],\"request_id\":5}\n");
    const QDeadlineTimer deadline(2000);
    while (!deadline.hasExpired()) {
        // mpv mixes event lines with its replies, so each complete line is read until the matching
        // id turns up. An event without request_id reads as 0 and is passed over.
        while (connection.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(connection.readLine()).object();
            if (reply[QStringLiteral("request_id")].toInt() == 5)
                return reply[QStringLiteral("data")];
        }
        connection.waitForReadyRead(100);
    }
    return {};
}

struct RealMpvTest : ExternalPlayersTest {
    void SetUp() override {
        ExternalPlayersTest::SetUp();
        if (QStandardPaths::findExecutable(kMpvExecutable).isEmpty())
            GTEST_SKIP() << "mpv is not installed";
        // The real mpv from PATH, without a window on a developer's desktop.
        QFile::remove(Programs.FilePath(kMpvExecutable));
        // With no search paths given, the lookup falls back to PATH.
        Players.SearchPaths.clear();
        Players.ReplyTimeout = 3000;
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
    }

    // mpv outlives the call that started it, so it is told to quit over its socket. GoogleTest
    // runs this after a skipped SetUp too; then nothing listens and the connection just fails.
    void TearDown() override {
        QLocalSocket connection;
        connection.connectToServer(Players.MpvSocket);
        if (connection.waitForConnected(1000)) {
            connection.write("{\"command\":[\"quit\"]}\n");
            // QLocalSocket buffers writes, and without a running event loop the command has to be
            // pushed out before the connection is destroyed.
            connection.waitForBytesWritten(1000);
        }
    }

    // The position must lie within five seconds from the start: for 20.0, from 20 to below 25, so
    // a file still playing at 65 does not pass. No reply counts as -1 and the polling goes on.
    bool PlaysNear(double seconds) {
        return WaitUntil([&] {
            const double at = AskMpv(Players.MpvSocket, "time-pos").toDouble(-1.0);
            return at >= seconds && at < seconds + 5.0;
        });
    }
};

TEST_F(RealMpvTest, StartsMpvThenHandsItTheNextFile) {
    const QString recording = Recording(120000);
    PlayWithMpv(Players, recording, 65000);
    EXPECT_TRUE(PlaysNear(65.0));
    EXPECT_TRUE(AskMpv(Players.MpvSocket, "mpv-version").toString().startsWith(u"mpv "));
    // The process id tells a handover from a second mpv started at the new position.
    const int pid = AskMpv(Players.MpvSocket, "pid").toInt();

    // Same file again from another line, this time over the socket to the same mpv.
    PlayWithMpv(Players, recording, 20000);
    EXPECT_TRUE(PlaysNear(20.0));
    EXPECT_EQ(AskMpv(Players.MpvSocket, "pid").toInt(), pid);
    // The default is true, so a missing reply fails the check as well.
    EXPECT_EQ(AskMpv(Players.MpvSocket, "pause").toBool(true), false);
}

TEST_F(RealMpvTest, StaysOpenWhenAHandedOverFileCannotBeOpened) {
    const QString recording = Recording(120000);
    PlayWithMpv(Players, recording, 10000);
    ASSERT_TRUE(PlaysNear(10.0));
    const int pid = AskMpv(Players.MpvSocket, "pid").toInt();

    PlayWithMpv(Players, Programs.FilePath(QStringLiteral("missing.mp2")), 0);
    // mpv acknowledges loadfile before it opens the file, so the failure comes later and needs
    // time to take effect.
    QThread::msleep(1000);
    // The same mpv takes the next file: it has not ended with the file it could not open.
    EXPECT_EQ(AskMpv(Players.MpvSocket, "pid").toInt(), pid);
    PlayWithMpv(Players, recording, 20000);
    EXPECT_TRUE(PlaysNear(20.0));
    EXPECT_EQ(AskMpv(Players.MpvSocket, "pid").toInt(), pid);
}

} // namespace
} // namespace quillon
