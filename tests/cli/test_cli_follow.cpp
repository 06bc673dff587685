// quillon-scan --follow and -: a recording written piece by piece while it is followed, or
// piped in, gives what a scan of the whole file gives.
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;
using json = nlohmann::json;
using quillon::test::TChildProcess;

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The recordings followed: the songs as .mp2 and .aac, and a transport stream with the songs as
// MPEG audio on PID 257 and other texts as AAC in LATM on PID 258.
struct TRecording {
    std::string Name;
    std::vector<std::string> Args; // e.g. the PID
};

std::string MakeRecording(const std::string& name) {
    rg::TProgram songs = quillon::test::SongsProgram();
    if (name == "songs.mp2") return Text(rg::MakeMp2(songs, {90000, 0}).Data);
    if (name == "songs.aac") {
        songs.Audio.Codec = rg::TCodec::Aac;
        songs.Audio.BitrateKbps = 64;
        return Text(rg::MakeAac(songs, {90000, 0}).Data);
    }
    rg::TProgram other;
    other.Pid = 258;
    other.StreamType = 0x11;
    other.Audio.Codec = rg::TCodec::Aac;
    other.Audio.BitrateKbps = 48;
    other.Events = rg::ParseScript("every 00:07 rt Kanal Zwei - Nachrichten\n"
                                   "every 00:11 rt Kanal Zwei - Wetter\n"
                                   "00:20 rtplus title=\"Zwei\" artist=\"Kanal\"\n")
                       .Events;
    songs.Pid = 257;
    return Text(rg::MakeTs({songs, other}, {90000, 0}).Data);
}

// The ways of printing that are compared: text with each line as it comes, and JSON Lines
// against the arrays of the whole file's object.
struct TMode {
    std::vector<std::string> Args;
    const char* JsonArray = nullptr; // json: the whole file's array the lines make up
};

const std::vector<TMode> kModes = {
    {{"--raw"}},
    {{}},
    {{"--rtplus", "ItemTitle,ItemArtist"}},
    {{"--titles"}},
    {{"--titles", "--format", "tsv"}},
    {{"--raw", "--format", "json"}, "records"},
    {{"--titles", "--format", "json"}, "titles"},
    {{"--format", "json"}, "lines"},
};

class FollowTest : public quillon::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::signal(SIGPIPE, SIG_IGN); // a test writes on into a pipe that a failure closed
    }

    std::vector<std::string> Command(const std::vector<std::string>& args) const {
        std::vector<std::string> argv = {QUILLON_SCAN_BIN, "--settings",
                                         (dir / "none.ini").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& args,
                                         bool pipeInput = false) {
        return std::make_unique<TChildProcess>(
            Command(args), (dir / ("stderr" + std::to_string(++children_) + ".txt")).string(),
            pipeInput);
    }
    std::string Err(int child) const {
        return quillon::test::ReadFile(dir / ("stderr" + std::to_string(child) + ".txt"));
    }

    // The output of a scan of the whole file.
    std::string ScanWhole(const std::vector<std::string>& args) {
        TChildProcess scan(Command(args), (dir / "whole.txt").string());
        EXPECT_EQ(scan.Wait(), 0) << quillon::test::ReadFile(dir / "whole.txt");
        return scan.Output;
    }

    // Appends `data` to the file (and to each pipe) from `from` on, in pieces cut at random
    // bytes with short pauses; `after` runs after each piece with the bytes written so far.
    template <typename After>
    static void WriteInPieces(const std::string& path, const std::string& data, std::size_t from,
                              std::vector<TChildProcess*> pipes, unsigned seed, After after) {
        std::mt19937 random(seed);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        for (std::size_t at = from; at < data.size();) {
            const std::size_t n = std::min<std::size_t>(data.size() - at, 1 + random() % 48000);
            const std::string piece = data.substr(at, n);
            out.write(piece.data(), static_cast<std::streamsize>(n));
            out.flush();
            for (TChildProcess* p : pipes) p->Input(piece);
            at += n;
            after(at);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
        }
    }
    static void WriteInPieces(const std::string& path, const std::string& data, std::size_t from,
                              std::vector<TChildProcess*> pipes = {}, unsigned seed = 1) {
        WriteInPieces(path, data, from, std::move(pipes), seed, [](std::size_t) {});
    }

    int children_ = 0;
};

// The JSON Lines of a followed run as the array of the whole file's object; each line names the
// file it came from.
json JsonLinesAsArray(const std::string& lines, const std::string& file) {
    json items = json::array();
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        json item = json::parse(line);
        EXPECT_EQ(item["file"], file);
        item.erase("file");
        item.erase("pid");
        // A line of the list is a string in the whole file's array.
        items.push_back(item.contains("line") ? item["line"] : item);
    }
    return items;
}

} // namespace

TEST_F(FollowTest, FollowedAndPipedOutputEqualsTheScanOfTheWholeFile) {
    const std::vector<TRecording> recordings = {
        {"songs.mp2", {}}, {"songs.aac", {}}, {"two.ts", {}}, {"two.ts", {"--pid", "258"}}};
    unsigned seed = 0;
    for (const TRecording& rec : recordings) {
        SCOPED_TRACE(rec.Name + (rec.Args.empty() ? "" : " " + rec.Args[1]));
        const std::string data = MakeRecording(rec.Name);
        const std::string path = (dir / rec.Name).string();
        // The recording has begun when it is followed: a piece cut inside a frame or packet.
        constexpr std::size_t kBegun = 1001;
        quillon::test::WriteFile(path, data.substr(0, kBegun));
        std::vector<std::unique_ptr<TChildProcess>> followers, pipes;
        std::vector<TChildProcess*> pipeInputs;
        for (const TMode& mode : kModes) {
            std::vector<std::string> args = rec.Args;
            args.insert(args.end(), mode.Args.begin(), mode.Args.end());
            std::vector<std::string> follow = args;
            follow.insert(follow.end(), {"--follow", "--idle", "1", path});
            followers.push_back(Start(follow));
            args.push_back("-");
            pipes.push_back(Start(args, true));
            pipes.back()->Input(data.substr(0, kBegun));
            pipeInputs.push_back(pipes.back().get());
        }
        WriteInPieces(path, data, kBegun, pipeInputs, ++seed);
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            const TMode& mode = kModes[m];
            std::vector<std::string> args = rec.Args;
            args.insert(args.end(), mode.Args.begin(), mode.Args.end());
            SCOPED_TRACE(testing::PrintToString(args));
            EXPECT_EQ(followers[m]->Wait(), 0);
            EXPECT_EQ(pipes[m]->Wait(), 0);
            args.push_back(path);
            const std::string whole = ScanWhole(args);
            ASSERT_FALSE(whole.empty());
            if (!mode.JsonArray) {
                EXPECT_EQ(followers[m]->Output, whole);
                EXPECT_EQ(pipes[m]->Output, whole);
                continue;
            }
            const json expected = json::parse(whole)[mode.JsonArray];
            EXPECT_EQ(JsonLinesAsArray(followers[m]->Output, path), expected);
            EXPECT_EQ(JsonLinesAsArray(pipes[m]->Output, "-"), expected);
        }
    }
}

TEST_F(FollowTest, TitlesArePrintedOnceEachAfterTheyEnded) {
    const std::string data = MakeRecording("songs.mp2");
    const std::string path = (dir / "songs.mp2").string();
    quillon::test::WriteFile(path, data.substr(0, 500));
    auto follower = Start({"--titles", "--format", "json", "--follow", "--idle", "1", path});
    // 192 kbit/s at 48 kHz: 576 bytes per 24 ms frame.
    const auto bytesAt = [](std::int64_t ms) { return static_cast<std::size_t>(ms / 24 * 576); };
    // Output can only show what the follower had read: each title must have ended by then.
    std::size_t parsed = 0;
    WriteInPieces(path, data, 500, {}, 7, [&](std::size_t written) {
        follower->ReadOutput(0);
        for (std::size_t end; (end = follower->Output.find('\n', parsed)) != std::string::npos;
             parsed = end + 1) {
            const json title = json::parse(follower->Output.substr(parsed, end - parsed));
            EXPECT_GE(written, bytesAt(title["end_ms"].get<std::int64_t>())) << title;
        }
    });
    EXPECT_EQ(follower->Wait(), 0);
    const json whole = json::parse(ScanWhole({"--titles", "--format", "json", path}))["titles"];
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(JsonLinesAsArray(follower->Output, path), whole);
}

TEST_F(FollowTest, ASignalEndsTheRunWithWhatIsComplete) {
    // The third song is still running when the signal comes: it is neither printed nor cut.
    const std::string data = MakeRecording("songs.mp2");
    const std::string path = (dir / "songs.mp2").string();
    quillon::test::WriteFile(path, data);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path folder = dir / ("cut" + std::to_string(signal));
        auto titles = Start({"--titles", "--follow", path});
        auto cut = Start({"--cut", folder.string(), "--follow", path});
        auto raw = Start({"--raw", "--format", "json", "--follow", path});
        ASSERT_TRUE(titles->ReadUntil("Blue Morning\n", 20000));
        ASSERT_TRUE(cut->ReadUntil("Blue Morning.mp2\n", 20000));
        ASSERT_TRUE(raw->ReadUntil("Das war Blue Morning", 20000));
        for (TChildProcess* p : {titles.get(), cut.get(), raw.get()}) {
            ::kill(p->Pid(), signal);
            const int status = p->Wait();
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_EQ(std::count(titles->Output.begin(), titles->Output.end(), '\n'), 2);
        EXPECT_EQ(titles->Output.find("Bergfeuer"), std::string::npos);
        // Two complete files and nothing else: no file of the running song, no temporary.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"The Lakeside Five - Blue Morning.mp2",
                                                   "Zoë Brückner - Grüße aus Tölz.mp2"}));
        // The newest record may still get RT+: it waits for the next RadioText or the end.
        EXPECT_EQ(raw->Output.find("Bergfeuer"), std::string::npos);
    }
}

TEST_F(FollowTest, ARecordingThatShrinksOrIsReplacedEndsTheRunWithAMessage) {
    const std::string data = MakeRecording("songs.mp2");
    struct TCase {
        const char* Name;
        void (*Change)(const fs::path& path, const std::string& data);
        const char* Message;
    };
    const TCase cases[] = {
        {"truncated", [](const fs::path& p, const std::string&) { fs::resize_file(p, 100000); },
         "ist kürzer geworden"},
        {"replaced",
         [](const fs::path& p, const std::string& d) {
             quillon::test::WriteFile(p.string() + ".new", d);
             fs::rename(p.string() + ".new", p);
         },
         "wurde ersetzt oder entfernt"},
        {"removed", [](const fs::path& p, const std::string&) { fs::remove(p); },
         "wurde ersetzt oder entfernt"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = dir / (std::string(c.Name) + ".mp2");
        quillon::test::WriteFile(path, data.substr(0, data.size() / 2));
        auto follower = Start({"--raw", "--follow", path.string()});
        ASSERT_TRUE(follower->ReadUntil("00:00:13", 20000));
        c.Change(path, data);
        const int status = follower->Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string err = Err(children_);
        EXPECT_NE(err.find("Datei " + path.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.Message), std::string::npos) << err;
    }
}

TEST_F(FollowTest, WhatCannotFollowIsAUsageError) {
    const std::string mp2 = (dir / "x.mp2").string();
    quillon::test::WriteFile(mp2, MakeRecording("songs.mp2"));
    const std::vector<std::vector<std::string>> usages = {
        {"--save", "-"},
        {"--cut", (dir / "out").string(), "-"},
        {"-", mp2},
        {"--follow", mp2, mp2},
        {"--idle", "1", mp2},
        {"--list-pids", "--follow", mp2},
        {"--titles", "--format", "cue", "--follow", mp2},
        {"--titles", "--adjust", "5", "--follow", mp2},
    };
    for (const std::vector<std::string>& args : usages) {
        SCOPED_TRACE(testing::PrintToString(args));
        auto p = Start(args);
        const int status = p->Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_NE(Err(children_).find("Try 'quillon-scan --help'"), std::string::npos);
    }
}

TEST_F(FollowTest, SaveAtTheEndOfAFollowedRecording) {
    const std::string data = MakeRecording("songs.mp2");
    const std::string path = (dir / "songs.mp2").string();
    quillon::test::WriteFile(path, data.substr(0, 4096));
    auto follower = Start({"--save", "-q", "--follow", "--idle", "1", path});
    WriteInPieces(path, data, 4096);
    EXPECT_EQ(follower->Wait(), 0);
    EXPECT_EQ(follower->Output, "");
    const std::string followed = quillon::test::ReadFile(dir / "songs.rds.txt");
    fs::remove(dir / "songs.rds.txt");
    EXPECT_EQ(ScanWhole({"--save", "-q", path}), "");
    EXPECT_EQ(followed, quillon::test::ReadFile(dir / "songs.rds.txt"));
    EXPECT_FALSE(followed.empty());
}
