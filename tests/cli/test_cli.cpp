// quillon-scan end to end: the real binary on recordings written by the generator.
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

struct Output {
    int status = -1;
    std::string out, err;
};

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CliTest : public quillon::test::TempDirTest {
protected:
    // Runs quillon-scan with the arguments (quoted here) and the designed default options.
    Output Scan(const std::vector<std::string>& args, bool defaults = true) {
        std::string cmd = QUILLON_SCAN_BIN;
        if (defaults) cmd += " --settings " + Quote((dir / "none.ini").string());
        for (const std::string& a : args) cmd += " " + Quote(a);
        const fs::path err = dir / "stderr.txt";
        cmd += " 2>" + Quote(err.string());
        Output o;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        std::array<char, 4096> buf;
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;)
            o.out.append(buf.data(), n);
        o.status = WEXITSTATUS(::pclose(pipe));
        o.err = quillon::test::ReadFile(err);
        return o;
    }

    std::string Mp2(const std::string& name, const std::string& script, std::int64_t ms,
                    int bitrate = 192) {
        rg::Program p;
        p.audio.bitrateKbps = bitrate;
        p.events = rg::parseScript(script).events;
        const std::string path = (dir / name).string();
        rg::writeMp2(path, p, {ms, 0});
        return path;
    }
};

const char* kSongs = R"(
00:01 rt Zoë Brückner - Grüße aus Tölz
00:01 rtplus artist="Zoë Brückner" title="Grüße aus Tölz"
00:05 rt Zoë Brückner - Grüße aus Tölz
00:05 rtplus artist="Zoë Brückner" title="Grüße aus Tölz"
00:09 rt The Lakeside Five - Blue Morning
00:09 rtplus title="Blue Morning" artist="The Lakeside Five"
)";

} // namespace

TEST_F(CliTest, RawLinesAndJsonRecords) {
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    const Output text = Scan({"--raw", mp2});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "00:00:01    Zoë Brückner - Grüße aus Tölz\n"
                        "00:00:05    Zoë Brückner - Grüße aus Tölz\n"
                        "00:00:09    The Lakeside Five - Blue Morning\n");

    const Output j = Scan({"--raw", "--format", "json", mp2});
    const json doc = json::parse(j.out);
    EXPECT_EQ(doc["file"], mp2);
    EXPECT_TRUE(doc["pid"].is_null());
    ASSERT_EQ(doc["records"].size(), 3u);
    const json& r = doc["records"][2];
    EXPECT_GE(r["time_ms"].get<int>(), 9000);
    EXPECT_EQ(r["time"], "00:00:09");
    EXPECT_EQ(r["rtplus"]["tag1"], (json{{"type", "ItemTitle"}, {"text", "Blue Morning"}}));
    EXPECT_EQ(r["rtplus"]["tag2"]["text"], "The Lakeside Five");
    EXPECT_EQ(r["rtplus"]["running"], 1);
}

TEST_F(CliTest, TransportStreamPidsAndChoice) {
    rg::Program a, b;
    a.pid = 257;
    a.name = "Radio Isartal";
    a.events = rg::parseScript("00:01 rt Programm eins").events;
    b.pid = 258;
    b.name = "Kanal Zwei";
    b.events = rg::parseScript("00:01 rt Programm zwei").events;
    const std::string ts = (dir / "two programs.ts").string();
    rg::writeTs(ts, {a, b}, {5000, 0});

    EXPECT_EQ(Scan({"--list-pids", ts}).out, "257  Radio Isartal\n258  Kanal Zwei\n");
    const json pids = json::parse(Scan({"--list-pids", "--format", "json", ts}).out);
    EXPECT_EQ(pids["pids"][1], (json{{"pid", 258}, {"name", "Kanal Zwei"}}));
    EXPECT_EQ(Scan({"--raw", ts}).out, "00:00:01    Programm eins\n");
    EXPECT_EQ(Scan({"--raw", "--pid", "258", ts}).out, "00:00:01    Programm zwei\n");
    EXPECT_EQ(json::parse(Scan({"--raw", "--format", "json", "--pid", "0x102", ts}).out)["pid"],
              258);
}

TEST_F(CliTest, TheAutomaticFilterAppliesOnlyToLongRecordings) {
    // A slogan every 20 s; the last RadioText arrives after minute 30 only in the long one.
    const std::string script = "every 00:20 rt Radio Isartal die Welle\n"
                               "00:07 rt Zoë Brückner - Grüße aus Tölz\n"
                               "00:50 rt The Lakeside Five - Blue Morning\n";
    const std::string shortRec = Mp2("short.mp2", script, 29 * 60000, 64);
    const std::string longRec = Mp2("long.mp2", script, 31 * 60000, 64);
    const Output s = Scan({shortRec});
    const Output l = Scan({longRec});
    EXPECT_NE(s.out.find("Radio Isartal die Welle"), std::string::npos);
    EXPECT_EQ(l.out.find("Radio Isartal die Welle"), std::string::npos);
    EXPECT_NE(l.out.find("00:00:50    The Lakeside Five - Blue Morning"), std::string::npos);
    // The raw records are the same kind of list either way.
    EXPECT_NE(Scan({"--raw", longRec}).out.find("Radio Isartal die Welle"), std::string::npos);
}

TEST_F(CliTest, SavesEveryRecordingInParallelAndReportsBadFiles) {
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(Mp2("rec " + std::to_string(i) + ".mp2", kSongs, 12000));
    std::vector<std::string> args = {"-j", "2", "--save", "-q"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back((dir / "missing.mp2").string());
    args.push_back((dir / "notes.doc").string());
    const Output o = Scan(args);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(
        o.err.find("Datei " + (dir / "missing.mp2").string() + " kann nicht geöffnet werden."),
        std::string::npos);
    EXPECT_NE(o.err.find("notes.doc"), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        // Windows-1252, CR LF after every line; repeats filtered by default.
        EXPECT_EQ(quillon::test::ReadFile(dir / ("rec " + std::to_string(i) + ".rds.txt")),
                  "00:00:01    Zo\xEB Br\xFC"
                  "ckner - Gr\xFC\xDF"
                  "e aus T\xF6lz\r\n"
                  "00:00:09    The Lakeside Five - Blue Morning\r\n");
    }
}

TEST_F(CliTest, AacRecordingsAreScannedAndSavedLikeMp2) {
    rg::Program p;
    p.audio.codec = rg::Codec::Aac;
    p.audio.bitrateKbps = 64;
    p.events = rg::parseScript(kSongs).events;
    const std::string aac = (dir / "x.aac").string();
    rg::writeAac(aac, p, {12000, 0});
    p.streamType = 0x11; // LATM
    const std::string ts = (dir / "y.ts").string();
    rg::writeTs(ts, {p}, {12000, 0});
    for (const std::string& path : {aac, ts}) {
        const Output o = Scan({"--raw", path});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "00:00:01    Zoë Brückner - Grüße aus Tölz\n"
                         "00:00:05    Zoë Brückner - Grüße aus Tölz\n"
                         "00:00:09    The Lakeside Five - Blue Morning\n")
            << path;
    }
    EXPECT_EQ(Scan({"--save", "-q", aac}).status, 0);
    EXPECT_EQ(quillon::test::ReadFile(dir / "x.rds.txt"),
              "00:00:01    Zo\xEB Br\xFC"
              "ckner - Gr\xFC\xDF"
              "e aus T\xF6lz\r\n"
              "00:00:09    The Lakeside Five - Blue Morning\r\n");
}

TEST_F(CliTest, RTPlusTableRowsAndUsageErrors) {
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    EXPECT_EQ(Scan({"--rtplus", "ItemTitle,ItemArtist", "--format", "tsv", mp2}).out,
              "00:00:01\tGrüße aus Tölz\tZoë Brückner\n"
              "00:00:09\tBlue Morning\tThe Lakeside Five\n");
    const json rows = json::parse(Scan({"--rtplus", "ItemArtist", "--format", "json", mp2}).out);
    EXPECT_EQ(rows["rows"][1],
              (json{{"time", "00:00:09"}, {"col1", "The Lakeside Five"}, {"col2", ""}}));

    for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                                {"--rtplus", "NoSuchType", mp2},
                                                {"--format", "xml", mp2},
                                                {"--bogus", mp2},
                                                {"--raw", "--save", mp2},
                                                {"--pid", "x", mp2}})
        EXPECT_EQ(Scan(bad).status, 2);
}

TEST_F(CliTest, SettingsFileDecidesTheList) {
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    std::ofstream(dir / "mine.ini") << "[Options]\r\nSuccessive=0\r\nWriteFilename=1\r\n"
                                       "[Filterlist]\r\n0=Lakeside\r\n";
    const Output o = Scan({"--settings", (dir / "mine.ini").string(), mp2}, false);
    EXPECT_EQ(o.out, mp2 + "\n\n"
                           "00:00:01    Zoë Brückner - Grüße aus Tölz\n"
                           "00:00:05    Zoë Brückner - Grüße aus Tölz\n");
}

TEST_F(CliTest, SavedListKeepsOneLinePerListLineAndAWholeName) {
    // A line break in the recording's name stays out of the head line.
    const std::string mp2 = Mp2("Morgen\nMix.mp2", kSongs, 12000);
    std::ofstream(dir / "head.ini") << "[Options]\r\nWriteFilename=1\r\n";
    EXPECT_EQ(Scan({"--settings", (dir / "head.ini").string(), "--save", "-q", mp2}, false).status,
              0);
    EXPECT_EQ(quillon::test::ReadFile(dir / "Morgen\nMix.rds.txt"),
              dir.string() + "/Morgen?Mix.mp2\r\n\r\n"
                             "00:00:01    Zo\xEB Br\xFC"
                             "ckner - Gr\xFC\xDF"
                             "e aus T\xF6lz\r\n"
                             "00:00:09    The Lakeside Five - Blue Morning\r\n");

    // A path longer than 240 characters is cut at 240 characters, not bytes: of 40 "ü" behind
    // a long folder, 240 - (length of the folder) remain.
    const std::string folder = (dir / std::string(200, 'a')).string() + "/";
    fs::create_directory(folder);
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xC3\xBC";
    const std::string rec = Mp2(std::string(200, 'a') + "/" + name + ".mp2", kSongs, 12000);
    EXPECT_EQ(Scan({"--save", "-q", rec}).status, 0);
    const std::size_t kept = 240 - folder.size();
    ASSERT_LT(kept, 40u);
    EXPECT_TRUE(fs::exists(folder + name.substr(0, 2 * kept) + ".rds.txt"));
}

TEST_F(CliTest, TitlesInEveryFormat) {
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::writeMp2(mp2, quillon::test::SongsProgram(), {90000, 0});
    EXPECT_EQ(Scan({"--titles", mp2}).out,
              "00:00:03.168  00:00:33.816  Zoë Brückner - Grüße aus Tölz\n"
              "00:00:33.816  00:00:56.232  The Lakeside Five - Blue Morning\n"
              "00:01:08.208  00:01:30.000  Hansi & die Wendelsteiner - Bergfeuer\n");
    EXPECT_EQ(Scan({"--titles", "--format", "tsv", mp2}).out,
              "00:00:03.168\t00:00:33.816\tZoë Brückner\tGrüße aus Tölz\t\n"
              "00:00:33.816\t00:00:56.232\tThe Lakeside Five\tBlue Morning\tHarbour Lights\n"
              "00:01:08.208\t00:01:30.000\tHansi & die Wendelsteiner\tBergfeuer\t\n");
    const json doc = json::parse(Scan({"--titles", "--format", "json", mp2}).out);
    EXPECT_EQ(doc["file"], mp2);
    EXPECT_TRUE(doc["pid"].is_null());
    EXPECT_EQ(doc["duration_ms"], 90000);
    ASSERT_EQ(doc["titles"].size(), 3u);
    EXPECT_EQ(doc["titles"][1], (json{{"start_ms", 33816},
                                      {"end_ms", 56232},
                                      {"artist", "The Lakeside Five"},
                                      {"title", "Blue Morning"},
                                      {"album", "Harbour Lights"}}));
    // The speech between the second and third song is the third track's pregap.
    EXPECT_EQ(Scan({"--titles", "--format", "cue", mp2}).out,
              "FILE \"songs.mp2\" MP3\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"Grüße aus Tölz\"\n"
              "    PERFORMER \"Zoë Brückner\"\n"
              "    INDEX 01 00:03:12\n"
              "  TRACK 02 AUDIO\n"
              "    TITLE \"Blue Morning\"\n"
              "    PERFORMER \"The Lakeside Five\"\n"
              "    INDEX 01 00:33:61\n"
              "  TRACK 03 AUDIO\n"
              "    TITLE \"Bergfeuer\"\n"
              "    PERFORMER \"Hansi & die "
              "Wendelsteiner\"\n"
              "    INDEX 00 00:56:17\n"
              "    INDEX 01 01:08:15\n");
}

TEST_F(CliTest, CutsEveryRecordingAndGoesOnAfterABadOne) {
    rg::Program songs = quillon::test::SongsProgram();
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::writeMp2(mp2, songs, {90000, 0});
    songs.pid = 258;
    rg::Program other;
    other.pid = 257;
    const std::string ts = (dir / "songs.ts").string();
    rg::writeTs(ts, {other, songs}, {90000, 0});
    songs.audio.codec = rg::Codec::Aac;
    songs.audio.bitrateKbps = 96;
    const std::string aac = (dir / "songs.aac").string();
    rg::writeAac(aac, songs, {90000, 0});

    const fs::path out = dir / "new" / "titles";
    const Output o = Scan({"--cut", out.string(), "--adjust", "2.5", "--pid", "258",
                           (dir / "missing.mp2").string(), mp2, ts, aac});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("missing.mp2 kann nicht geöffnet werden."), std::string::npos);
    const std::string a = (out / "Zoë Brückner - Grüße aus Tölz").string();
    const std::string b = (out / "The Lakeside Five - Blue Morning").string();
    const std::string c = (out / "Hansi & die Wendelsteiner - Bergfeuer").string();
    EXPECT_EQ(o.out, a + ".mp2\n" + b + ".mp2\n" + c + ".mp2\n" + a + " (2).mp2\n" + b +
                         " (2).mp2\n" + c + " (2).mp2\n" + a + ".aac\n" + b + ".aac\n" + c +
                         ".aac\n");
    // From the transport stream too: about 25 s at 192 kbit/s.
    EXPECT_GT(quillon::test::ReadFile(c + " (2).mp2").size(), 500000u);

    // A file that cannot be written: the message, exit status 1.
    quillon::test::WriteFile(dir / "file", "");
    const Output blocked = Scan({"--cut", (dir / "file" / "sub").string(), mp2});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("kann nicht erstellt werden."), std::string::npos);

    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--adjust", "5", mp2},
                                                {"--cut", out.string(), "--adjust", "-1", mp2},
                                                {"--titles", "--cut", out.string(), mp2},
                                                {"--format", "cue", mp2}})
        EXPECT_EQ(Scan(bad).status, 2);
}
