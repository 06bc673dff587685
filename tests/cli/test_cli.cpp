// quillon-scan end to end: the real binary on recordings written by the generator.
#include "cli/TitleOutput.h"
#include "core/aac/AdtsLatm.h"
#include "core/audio/MpegAudioHeader.h"
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// What one run leaves behind. Run fills both numbers from the same pclose result: wait is the raw
// value that the signal macros need, status is the exit code taken out of it.
struct Output {
    int status = -1; // the exit status
    int wait = -1;   // the wait status of the shell that ran it
    std::string out, err;
};

// Wraps a word in single quotes so that the shell takes it literally, with spaces, line breaks and
// double quotes. A single quote cannot stand inside such quotes, so it closes them, adds an
// escaped quote and opens them again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Builds its recordings, settings and results below dir, which comes from the base class. Tests
// write a recording with Mp2 or the generator's writers, then start the real binary through Scan,
// or through Run where standard output or SIGPIPE matters.
class CliTest : public quillon::test::TempDirTest {
protected:
    // Runs quillon-scan with the arguments (quoted here) and the designed default options.
    Output Scan(const std::vector<std::string>& args, bool defaults = true) {
        // Empty options mean that standard output goes into the pipe and is read to its end.
        return Run(args, {}, defaults);
    }

    struct RunOptions {
        // Goes into the command behind ">" without quoting, so it must be a word the shell takes
        // as it is. Empty keeps standard output in the pipe.
        std::string stdoutTo;                       // a shell redirection target
        // The largest value of size_t stands for no limit, so the read loop then ends at end of
        // file.
        std::size_t readAtMost = std::string::npos; // then the pipe is closed
        bool ignoreSigpipe = false;                 // as the program inherits it
    };

    // Puts one shell command together, reads its standard output through popen and its standard
    // error from a file, as popen hands over a single stream. Each call writes the same stderr.txt
    // anew, so the text is copied into the result before the next run.
    Output Run(const std::vector<std::string>& args, const RunOptions& options,
               bool defaults = true) {
        // A signal that a shell ignores stays ignored in the programs it starts, which is how the
        // binary gets SIGPIPE ignored from its first instruction on.
        std::string cmd = options.ignoreSigpipe ? "trap '' PIPE; " : "";
        cmd += QUILLON_SCAN_BIN;
        // No test here writes none.ini, so the path brings no settings of its own. Tests that name
        // their own settings file pass defaults = false, or the option would be given twice.
        if (defaults) cmd += " --settings " + Quote((dir / "none.ini").string());
        for (const std::string& a : args) cmd += " " + Quote(a);
        const fs::path err = dir / "stderr.txt";
        cmd += " 2>" + Quote(err.string());
        if (!options.stdoutTo.empty()) cmd += " >" + options.stdoutTo;
        Output o;
        FILE* pipe = ::popen(cmd.c_str(), "r");
        std::array<char, 4096> buf;
        const std::size_t most = options.readAtMost;
        // The size is checked before each fread, so a reached limit does not start another read
        // that could block. With readAtMost = 100 the first call asks for min(4096, 100) = 100
        // bytes, and the loop ends once they are there. Without a limit it asks for 4096 bytes
        // until fread returns 0.
        for (std::size_t n; o.out.size() < most &&
                            (n = std::fread(buf.data(), 1, std::min(buf.size(), most), pipe)) > 0;)
            o.out.append(buf.data(), n);
        // Closes the reading end first and then waits for the shell. A program still writing at
        // that point finds no reader, which the pipe test relies on. The error file is read after
        // this, when the run has finished writing it.
        o.wait = ::pclose(pipe);
        // Holds the exit code only if the shell ended by itself. For a shell killed by SIGPIPE
        // wait is 13 and this macro gives 0, so a test about signals has to look at wait.
        o.status = WEXITSTATUS(o.wait);
        o.err = quillon::test::ReadFile(err);
        return o;
    }

    // Writes an MP2 recording of ms milliseconds with the events of the script and returns its
    // full path. The name may contain a folder below dir, which the caller has to create
    // beforehand.
    std::string Mp2(const std::string& name, const std::string& script, std::int64_t ms,
                    int bitrate = 192) {
        rg::TProgram p;
        p.Audio.BitrateKbps = bitrate;
        p.Events = rg::ParseScript(script).Events;
        const std::string path = (dir / name).string();
        rg::WriteMp2(path, p, {ms, 0});
        return path;
    }
};

// The first song is sent twice, at 1 s and 5 s, so a raw list has three lines and a list without
// repeats has two. The last entry names its title before its artist, which lets a test tell tag
// order from column order.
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
    // 12 s leave room for the last text, which the script sends at 9 s.
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    const Output text = Scan({"--raw", mp2});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "00:00:01    Zoë Brückner - Grüße aus Tölz\n"
                        "00:00:05    Zoë Brückner - Grüße aus Tölz\n"
                        "00:00:09    The Lakeside Five - Blue Morning\n");

    // The same recording again as JSON: a bare MP2 file has no PIDs, so pid is null and not a
    // number.
    const Output j = Scan({"--raw", "--format", "json", mp2});
    const json doc = json::parse(j.out);
    EXPECT_EQ(doc["file"], mp2);
    EXPECT_TRUE(doc["pid"].is_null());
    ASSERT_EQ(doc["records"].size(), 3u);
    // The third record is the song at 9 s, whose script line puts the title first. That is why
    // tag1 is the title and tag2 the artist.
    const json& r = doc["records"][2];
    // A text is complete some time after its scheduled start, so the exact milliseconds are left
    // open. Together with the "00:00:09" below, which drops the fraction, the value has to lie
    // from 9000 to 9999.
    EXPECT_GE(r["time_ms"].get<int>(), 9000);
    EXPECT_EQ(r["time"], "00:00:09");
    EXPECT_EQ(r["rtplus"]["tag1"], (json{{"type", "ItemTitle"}, {"text", "Blue Morning"}}));
    EXPECT_EQ(r["rtplus"]["tag2"]["text"], "The Lakeside Five");
    EXPECT_EQ(r["rtplus"]["running"], 1);
}

TEST_F(CliTest, TransportStreamPidsAndChoice) {
    // Two programs in one stream with different texts, so that the output shows which of them was
    // scanned.
    rg::TProgram a, b;
    a.Pid = 257;
    a.Name = "Radio Isartal";
    a.Events = rg::ParseScript("00:01 rt Programm eins").Events;
    b.Pid = 258;
    b.Name = "Kanal Zwei";
    b.Events = rg::ParseScript("00:01 rt Programm zwei").Events;
    const std::string ts = (dir / "two programs.ts").string();
    rg::WriteTs(ts, {a, b}, {5000, 0});

    EXPECT_EQ(Scan({"--list-pids", ts}).out, "257  Radio Isartal\n258  Kanal Zwei\n");
    const json pids = json::parse(Scan({"--list-pids", "--format", "json", ts}).out);
    EXPECT_EQ(pids["pids"][1], (json{{"pid", 258}, {"name", "Kanal Zwei"}}));
    // Without --pid the scan takes 257, here both the lower PID and the one written first.
    EXPECT_EQ(Scan({"--raw", ts}).out, "00:00:01    Programm eins\n");
    EXPECT_EQ(Scan({"--raw", "--pid", "258", ts}).out, "00:00:01    Programm zwei\n");
    // The PID may be given in hexadecimal, 0x102 = 258, and comes back as a decimal number in the
    // JSON.
    EXPECT_EQ(json::parse(Scan({"--raw", "--format", "json", "--pid", "0x102", ts}).out)["pid"],
              258);
}

TEST_F(CliTest, TheAutomaticFilterAppliesOnlyToLongRecordings) {
    // A slogan every 20 s; the last RadioText arrives after minute 30 only in the long one.
    const std::string script = "every 00:20 rt Radio Isartal die Welle\n"
                               "00:07 rt Zoë Brückner - Grüße aus Tölz\n"
                               "00:50 rt The Lakeside Five - Blue Morning\n";
    // The two lengths lie on either side of half an hour, 1740000 and 1860000 ms, with the same
    // script. At 64 kbit/s, or 8000 bytes a second, the longer file takes about 15 MB; at the
    // helper's default of 192 it would take three times that.
    const std::string shortRec = Mp2("short.mp2", script, 29 * 60000, 64);
    const std::string longRec = Mp2("long.mp2", script, 31 * 60000, 64);
    const Output s = Scan({shortRec});
    const Output l = Scan({longRec});
    EXPECT_NE(s.out.find("Radio Isartal die Welle"), std::string::npos);
    // The slogan must be gone while the song sent once at 50 s stays. The second check keeps an
    // empty list from passing as a filtered one.
    EXPECT_EQ(l.out.find("Radio Isartal die Welle"), std::string::npos);
    EXPECT_NE(l.out.find("00:00:50    The Lakeside Five - Blue Morning"), std::string::npos);
    // The raw records are the same kind of list either way.
    EXPECT_NE(Scan({"--raw", longRec}).out.find("Radio Isartal die Welle"), std::string::npos);
}

TEST_F(CliTest, SavesEveryRecordingInParallelAndReportsBadFiles) {
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(Mp2("rec " + std::to_string(i) + ".mp2", kSongs, 12000));
    // Two workers share four good recordings, so at least one worker has more than one to do. The
    // two bad names follow at the end of the same call.
    std::vector<std::string> args = {"-j", "2", "--save", "-q"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back((dir / "missing.mp2").string());
    args.push_back((dir / "notes.doc").string());
    const Output o = Scan(args);
    // One failed input is enough for exit status 1, yet the loop below still expects all four
    // lists to be saved.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(
        o.err.find("Datei " + (dir / "missing.mp2").string() + " kann nicht geöffnet werden."),
        std::string::npos);
    EXPECT_NE(o.err.find("notes.doc"), std::string::npos);
    // The literals are split because a \x escape takes in every hex digit that follows: in
    // "\xFCckner" the c would count as part of the number, and so would the e after \xDF. The list
    // lies beside the recording, with .rds.txt in place of .mp2.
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
    rg::TProgram p;
    // The codec and bitrate are set once and hold for both files, so the two AAC recordings differ
    // in how the audio is packed and not in their texts.
    p.Audio.Codec = rg::TCodec::Aac;
    p.Audio.BitrateKbps = 64;
    p.Events = rg::ParseScript(kSongs).Events;
    const std::string aac = (dir / "x.aac").string();
    rg::WriteAac(aac, p, {12000, 0});
    // Set after x.aac is written, so it matters for the transport stream alone.
    p.StreamType = 0x11; // LATM
    const std::string ts = (dir / "y.ts").string();
    rg::WriteTs(ts, {p}, {12000, 0});
    // Both kinds of AAC file have to give the same raw list, repeat at 5 s included, that the MP2
    // test expects.
    for (const std::string& path : {aac, ts}) {
        const Output o = Scan({"--raw", path});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "00:00:01    Zoë Brückner - Grüße aus Tölz\n"
                         "00:00:05    Zoë Brückner - Grüße aus Tölz\n"
                         "00:00:09    The Lakeside Five - Blue Morning\n")
            << path;
    }
    // Saving drops the repeat that --raw kept, so two lines remain in x.rds.txt.
    EXPECT_EQ(Scan({"--save", "-q", aac}).status, 0);
    EXPECT_EQ(quillon::test::ReadFile(dir / "x.rds.txt"),
              "00:00:01    Zo\xEB Br\xFC"
              "ckner - Gr\xFC\xDF"
              "e aus T\xF6lz\r\n"
              "00:00:09    The Lakeside Five - Blue Morning\r\n");
}

TEST_F(CliTest, RTPlusTableRowsAndUsageErrors) {
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    // Columns follow the order of the option and not that of the tags: the first song sends its
    // artist first, yet its title comes out in the first column. The repeat at 5 s adds no row.
    EXPECT_EQ(Scan({"--rtplus", "ItemTitle,ItemArtist", "--format", "tsv", mp2}).out,
              "00:00:01\tGrüße aus Tölz\tZoë Brückner\n"
              "00:00:09\tBlue Morning\tThe Lakeside Five\n");
    // With one type asked for, col2 is still there as an empty string. Row 1 is the second song,
    // as the repeat of the first has no row of its own.
    const json rows = json::parse(Scan({"--rtplus", "ItemArtist", "--format", "json", mp2}).out);
    EXPECT_EQ(rows["rows"][1],
              (json{{"time", "00:00:09"}, {"col1", "The Lakeside Five"}, {"col2", ""}}));

    // Usage errors exit with 2, apart from the 1 for a recording that fails. The cases are no
    // arguments at all, an unknown tag type, an unknown format, an unknown option, two modes at
    // once and a PID that is no number. The first element spells out its type because the element
    // type of the list is deduced from it.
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
    // Successive=0 keeps the repeat at 5 s, the filter entry removes the line containing
    // "Lakeside", and WriteFilename=1 puts the path and an empty line on top. The unnamed stream
    // closes at the end of the statement, so the file is complete before the program reads it.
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
    // Successive is not set here, so repeats are dropped as by default and the saved list has two
    // song lines.
    std::ofstream(dir / "head.ini") << "[Options]\r\nWriteFilename=1\r\n";
    EXPECT_EQ(Scan({"--settings", (dir / "head.ini").string(), "--save", "-q", mp2}, false).status,
              0);
    // The line break becomes "?" in the head line only; the name of the saved file keeps it.
    EXPECT_EQ(quillon::test::ReadFile(dir / "Morgen\nMix.rds.txt"),
              dir.string() + "/Morgen?Mix.mp2\r\n\r\n"
                             "00:00:01    Zo\xEB Br\xFC"
                             "ckner - Gr\xFC\xDF"
                             "e aus T\xF6lz\r\n"
                             "00:00:09    The Lakeside Five - Blue Morning\r\n");

    // A path longer than 240 characters is cut at 240 characters, not bytes: of 40 "ü" behind
    // a long folder, 240 - (length of the folder) remain.
    const std::string folder = (dir / std::string(200, 'a')).string() + "/";
    // The folder has to exist before Mp2 writes into it.
    fs::create_directory(folder);
    std::string name;
    // Each "ü" is two bytes in UTF-8, so 40 of them are 40 characters but 80 bytes. A cut that
    // counted bytes would leave a different name.
    for (int i = 0; i < 40; ++i) name += "\xC3\xBC";
    const std::string rec = Mp2(std::string(200, 'a') + "/" + name + ".mp2", kSongs, 12000);
    EXPECT_EQ(Scan({"--save", "-q", rec}).status, 0);
    // For a dir of 8 characters the folder has 8 + 1 + 200 + 1 = 210, so 30 letters are kept,
    // which are the first 60 bytes of the name. The subtraction is unsigned: a folder longer than
    // 240 wraps to a huge number, and the assertion below stops the test there.
    const std::size_t kept = 240 - folder.size();
    ASSERT_LT(kept, 40u);
    EXPECT_TRUE(fs::exists(folder + name.substr(0, 2 * kept) + ".rds.txt"));
}

// CUE times count 75 frames a second and drop the rest. 3.168 s gives 0.168 × 75 = 12.6 and so
// 00:03:12, and 33.816 s gives 61.2 and so 00:33:61. A title that starts where the one before
// ends, like the second, has no INDEX 00.
TEST_F(CliTest, TitlesInEveryFormat) {
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::WriteMp2(mp2, quillon::test::SongsProgram(), {90000, 0});
    // The first title ends where the second starts, the second ends before the speech, and the
    // third runs to the end of the recording at 90 s. All times are multiples of 24 ms, the length
    // of 1152 samples at 48 kHz.
    EXPECT_EQ(Scan({"--titles", mp2}).out,
              "00:00:03.168  00:00:33.816  Zoë Brückner - Grüße aus Tölz\n"
              "00:00:33.816  00:00:56.232  The Lakeside Five - Blue Morning\n"
              "00:01:08.208  00:01:30.000  Hansi & die Wendelsteiner - Bergfeuer\n");
    // The album is the fifth column. Where none was sent the tab before it stays, so each row has
    // the same number of columns.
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

namespace {

// The audio frames of a cut file behind its ID3v2 tag, and their play time in ms.
std::pair<std::size_t, double> FramesOf(const std::string& file) {
    // Walks from frame header to frame header and adds up play time, so a cut is measured by its
    // own audio and not by what the program says about it. A file without a tag starts at 0.
    std::size_t pos = 0;
    if (file.compare(0, 3, "ID3") == 0) {
        // Bytes 6 to 9 of an ID3v2 header hold the tag size with seven bits each. The bytes 0, 0,
        // 2, 1 give 2 × 128 + 1 = 257, and the 10 bytes of the header itself come on top, so the
        // audio starts at 267. The cast keeps bytes from 0x80 up from turning negative.
        for (int i = 6; i < 10; ++i) pos = pos << 7 | (static_cast<unsigned char>(file[i]) & 0x7F);
        pos += 10;
    }
    std::size_t count = 0;
    double ms = 0;
    quillon::TMpegAudioHeader mpeg;
    quillon::TAdtsHeader adts;
    // 7 bytes are the shortest ADTS header, so a shorter rest cannot be read as one and ends the
    // walk.
    while (pos + 7 <= file.size()) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(file.data() + pos);
        if (quillon::ReadAdtsHeader(p, adts)) {
            // An AAC frame holds 1024 samples, 21.33 ms at 48 kHz. The sum is a double because
            // such lengths are no whole milliseconds.
            ms += 1024 * 1000.0 / adts.SampleRate;
            pos += static_cast<std::size_t>(adts.FrameLength);
        } else if (quillon::ReadMpegAudioHeader(p, mpeg)) {
            // A Layer II frame holds 1152 samples, exactly 24 ms at 48 kHz.
            ms += 1152 * 1000.0 / mpeg.SampleRate;
            pos += static_cast<std::size_t>(mpeg.FrameLength);
        } else {
            // Stops at the first bytes that are no frame header. Foreign data inside a cut
            // therefore shows up as too short a play time in the caller's comparison.
            break;
        }
        ++count;
    }
    return {count, ms};
}

} // namespace

TEST_F(CliTest, TitlesWithAdjustShowWhereTheCutCuts) {
    rg::TProgram songs = quillon::test::SongsProgram();
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::WriteMp2(mp2, songs, {90000, 0});
    // The same songs as AAC, whose frames have another length than those of MP2, so the cut points
    // fall on another grid.
    songs.Audio.Codec = rg::TCodec::Aac;
    songs.Audio.BitrateKbps = 96;
    const std::string aac = (dir / "songs.aac").string();
    rg::WriteAac(aac, songs, {90000, 0});

    for (const std::string& path : {mp2, aac}) {
        SCOPED_TRACE(path);
        for (const char* adjust : {"10", "0"}) {
            SCOPED_TRACE(adjust);
            const json doc =
                json::parse(Scan({"--titles", "--adjust", adjust, "--format", "json", path}).out);
            // The run without --adjust supplies the RT+ times that the adjusted run must leave
            // unchanged.
            const json plain = json::parse(Scan({"--titles", "--format", "json", path}).out);
            const fs::path out = dir / "cut";
            // Each round starts without the folder, so files of the round before can neither be
            // counted nor change the new names.
            fs::remove_all(out);
            const Output cut = Scan({"-q", "--cut", out.string(), "--adjust", adjust, path});
            ASSERT_EQ(cut.status, 0) << cut.err;
            std::vector<std::string> written;
            // The program prints one path per file it wrote, in the order of the titles, so
            // written[i] belongs to titles[i]. Both sizes are asserted before the loop uses them
            // as an index.
            std::istringstream lines(cut.out);
            for (std::string line; std::getline(lines, line);) written.push_back(line);
            ASSERT_EQ(doc["titles"].size(), 3u);
            ASSERT_EQ(written.size(), 3u);

            const std::string text = Scan({"--titles", "--adjust", adjust, path}).out;
            const std::string tsv =
                Scan({"--titles", "--adjust", adjust, "--format", "tsv", path}).out;
            const std::string cue =
                Scan({"--titles", "--adjust", adjust, "--format", "cue", path}).out;
            // Both streams move on by one line per title, in step with i.
            std::istringstream textLines(text), tsvLines(tsv);
            for (std::size_t i = 0; i < 3; ++i) {
                const json& t = doc["titles"][i];
                SCOPED_TRACE(written[i]);
                // The RT+ times stay; the cut times are those of the file the cut writes: its
                // comment names its first frame's start, and its frames last to the cut end.
                EXPECT_EQ(t["start_ms"], plain["titles"][i]["start_ms"]);
                EXPECT_EQ(t["end_ms"], plain["titles"][i]["end_ms"]);
                const std::int64_t start = t["cut_start_ms"], end = t["cut_end_ms"];
                // With a search range of 0 there is nothing to move, so cut and RT+ times are
                // equal.
                if (std::string(adjust) == "0") {
                    EXPECT_EQ(start, t["start_ms"]);
                    EXPECT_EQ(end, t["end_ms"]);
                }
                const std::string file = quillon::test::ReadFile(written[i]);
                EXPECT_NE(file.find(" ab " + quillon::TitleTimeText(start)), std::string::npos);
                // The times in the JSON are whole milliseconds while the frames may add up to
                // fractions, hence the tolerance of 1 ms.
                EXPECT_NEAR(FramesOf(file).second, static_cast<double>(end - start), 1.0);

                const std::string name =
                    t["artist"].get<std::string>() + " - " + t["title"].get<std::string>();
                std::string line;
                std::getline(textLines, line);
                EXPECT_EQ(line, quillon::TitleTimeText(start) + "  " + quillon::TitleTimeText(end) +
                                    "  " + name);
                std::getline(tsvLines, line);
                // The cut times are the last two columns: 12 characters like 00:00:03.168, a tab
                // and 12 more make 25.
                EXPECT_EQ(line.substr(line.size() - 25),
                          quillon::TitleTimeText(start) + "\t" + quillon::TitleTimeText(end));
                EXPECT_NE(cue.find("INDEX 01 " + quillon::CueTime(start) + "\n"),
                          std::string::npos);
            }
        }
    }
    // The search's times differ from the RT+ times somewhere, or this test shows nothing.
    EXPECT_NE(Scan({"--titles", "--adjust", "10", mp2}).out, Scan({"--titles", mp2}).out);
}

TEST_F(CliTest, CutsEveryRecordingAndGoesOnAfterABadOne) {
    rg::TProgram songs = quillon::test::SongsProgram();
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::WriteMp2(mp2, songs, {90000, 0});
    // The songs are on PID 258 behind a program without texts on 257, so the stream gives titles
    // only if --pid is obeyed.
    songs.Pid = 258;
    rg::TProgram other;
    other.Pid = 257;
    const std::string ts = (dir / "songs.ts").string();
    rg::WriteTs(ts, {other, songs}, {90000, 0});
    // Changed after the MP2 file and the stream are written, so both of those still carry MP2
    // audio.
    songs.Audio.Codec = rg::TCodec::Aac;
    songs.Audio.BitrateKbps = 96;
    const std::string aac = (dir / "songs.aac").string();
    rg::WriteAac(aac, songs, {90000, 0});

    // Neither "new" nor "titles" exists yet; the run has to create both levels.
    const fs::path out = dir / "new" / "titles";
    // The missing file comes first, so the other three show that the run goes on after it. --pid
    // is also accepted for the MP2 and AAC files, which have no PIDs.
    const Output o = Scan({"--cut", out.string(), "--adjust", "2.5", "--pid", "258",
                           (dir / "missing.mp2").string(), mp2, ts, aac});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("missing.mp2 kann nicht geöffnet werden."), std::string::npos);
    const std::string a = (out / "Zoë Brückner - Grüße aus Tölz").string();
    const std::string b = (out / "The Lakeside Five - Blue Morning").string();
    const std::string c = (out / "Hansi & die Wendelsteiner - Bergfeuer").string();
    // Files are listed in the order of the recordings. The stream yields the same names with .mp2
    // as the first recording and so gets " (2)", while .aac names are still free.
    EXPECT_EQ(o.out, a + ".mp2\n" + b + ".mp2\n" + c + ".mp2\n" + a + " (2).mp2\n" + b +
                         " (2).mp2\n" + c + " (2).mp2\n" + a + ".aac\n" + b + ".aac\n" + c +
                         ".aac\n");
    // From the transport stream too: about 25 s at 192 kbit/s.
    EXPECT_GT(quillon::test::ReadFile(c + " (2).mp2").size(), 500000u);

    // A file that cannot be written: the message, exit status 1.
    quillon::test::WriteFile(dir / "file", "");
    // A plain file stands where a folder is needed, so "sub" cannot be created below it.
    const Output blocked = Scan({"--cut", (dir / "file" / "sub").string(), mp2});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_NE(blocked.err.find("kann nicht erstellt werden."), std::string::npos);

    // --adjust needs --titles or --cut and no negative value, those two modes exclude each other,
    // and the cue format is not available for the plain list.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--adjust", "5", mp2},
                                                {"--raw", "--adjust", "5", mp2},
                                                {"--cut", out.string(), "--adjust", "-1", mp2},
                                                {"--titles", "--cut", out.string(), mp2},
                                                {"--format", "cue", mp2}})
        EXPECT_EQ(Scan(bad).status, 2);
}

TEST_F(CliTest, APidTheStreamLacksIsAnErrorNamingTheOnesItHas) {
    rg::TProgram a, b;
    a.Pid = 257;
    a.Name = "Radio Isartal";
    a.Events = rg::ParseScript(kSongs).Events;
    // This program gets no name, so the message lists 258 without brackets.
    b.Pid = 258;
    const std::string ts = (dir / "two.ts").string();
    rg::WriteTs(ts, {a, b}, {12000, 0});
    // A stream without audio: only packets of another PID.
    const std::string video = (dir / "video.ts").string();
    // One packet of 188 bytes: the sync byte 0x47, then 01 00 for PID 0x100 = 256, then 0x10 for
    // payload without an adaptation field. The length 4 is passed because the literal contains a
    // zero byte, at which it would otherwise end.
    std::string packet(188, '\xFF');
    packet.replace(0, 4, "\x47\x01\x00\x10", 4);
    std::string packets;
    for (int i = 0; i < 100; ++i) packets += packet;
    quillon::test::WriteFile(video, packets);

    const fs::path out = dir / "Musik";
    const std::string missing =
        ts + ": PID 300 is not an audio PID of the file, whose audio PIDs are 257 (Radio "
             "Isartal), 258\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each mode has to give the same message for a PID the file lacks; 0x12c is 300 and is printed
    // in decimal. The file without audio has one wording when a PID was asked for and another when
    // none was.
    const Case cases[] = {
        {{"--titles", "--pid", "300", ts}, missing},
        {{"--cut", out.string(), "--pid", "300", ts}, missing},
        {{"--raw", "--pid", "300", ts}, missing},
        {{"--pid", "0x12c", ts}, missing},
        {{"--save", "--pid", "300", ts}, missing},
        {{"--titles", "--pid", "300", video},
         video + ": PID 300 is not an audio PID of the file, which has none\n"},
        {{"--titles", video}, video + ": no audio PID found\n"},
        {{"--cut", out.string(), video}, video + ": no audio PID found\n"},
        {{video}, video + ": no audio PID found\n"},
    };
    for (const Case& c : cases) {
        const Output o = Scan(c.args);
        EXPECT_EQ(o.status, 1) << c.args[0];
        EXPECT_EQ(o.out, "") << c.args[0];
        EXPECT_EQ(o.err, "quillon-scan: " + c.message) << c.args[0];
    }
    // A failed run leaves neither the output folder nor a saved list.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir / "two.rds.txt"));
    // The PID it has still works, also when named in hexadecimal.
    EXPECT_EQ(Scan({"--raw", "--pid", "0x101", ts}).status, 0);
}

TEST_F(CliTest, AReadErrorNamesTheFile) {
    // A system file that claims more bytes than it gives: its reading ends early.
    const fs::path shortFile = "/sys/devices/system/cpu/online";
    // The existence check comes first because file_size throws for a missing path. The size
    // reported has to be well above the few bytes that a list of processors takes, or the read
    // would not end early.
    if (!fs::exists(shortFile) || fs::file_size(shortFile) < 1000)
        GTEST_SKIP() << "no file here that ends before its size";
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000);
    const fs::path broken = dir / "broken.mp2";
    // The link gives the system file a name ending in .mp2, and the error has to show this name
    // and not the target.
    fs::create_symlink(shortFile, broken);
    // The broken file stands first, last and alone, once in each of three modes.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{broken.string(), mp2},
          {"--titles", mp2, broken.string()},
          {"--cut", (dir / "Musik").string(), broken.string()}}) {
        const Output o = Scan(args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "quillon-scan: " + broken.string() + ": Stream-Lesefehler\n");
    }
}

TEST_F(CliTest, CueSheetsOfSeveralRecordingsAndWhatTheyCannotHold) {
    const std::string script = R"(
00:01 rt AC\\DC - Back \"In\" Black
00:01 rtplus artist="AC\\DC" title="Back \"In\" Black"
00:05 rt The Lakeside Five - Blue Morning
00:05 rtplus artist="The Lakeside Five" title="Blue Morning" toggle=1
)";
    const std::string first = Mp2("first.mp2", script, 8000, 64);
    const std::string silent = Mp2("silent.mp2", "00:01 rt Nachrichten", 4000, 64);
    const std::string quoted = Mp2("say \"hi\".mp2", script, 8000, 64);
    const std::string second = Mp2("second.mp2", script, 8000, 64);
    // The start times are taken from the JSON output, so the expected CUE text rests on no fixed
    // numbers.
    const json titles = json::parse(Scan({"--titles", "--format", "json", first}).out)["titles"];
    ASSERT_EQ(titles.size(), 2u);
    const std::string start1 = quillon::CueTime(titles[0]["start_ms"]);
    const std::string start2 = quillon::CueTime(titles[1]["start_ms"]);

    // One FILE block per recording, tracks numbered on; TITLE and PERFORMER without the
    // backslash and the double quote that CUE readers cannot take.
    const Output o = Scan({"--titles", "--format", "cue", first, silent, second});
    EXPECT_EQ(o.status, 0) << o.err;
    // Builds the two tracks of one recording with numbers n and n + 1. The times of first.mp2
    // serve for second.mp2 too, as both come from the same script, length and bitrate.
    auto tracks = [&](int n) {
        char one[32], two[32];
        std::snprintf(one, sizeof one, "  TRACK %02d AUDIO\n", n);
        std::snprintf(two, sizeof two, "  TRACK %02d AUDIO\n", n + 1);
        return one + std::string("    TITLE \"Back 'In' Black\"\n") + "    PERFORMER \"AC/DC\"\n" +
               "    INDEX 01 " + start1 + "\n" + two + "    TITLE \"Blue Morning\"\n" +
               "    PERFORMER \"The Lakeside Five\"\n" + "    INDEX 01 " + start2 + "\n";
    };
    // The silent recording in between uses up no track numbers: the first has 1 and 2, the second
    // goes on with 3.
    EXPECT_EQ(o.out,
              "FILE \"first.mp2\" MP3\n" + tracks(1) + "FILE \"second.mp2\" MP3\n" + tracks(3));
    // A recording without titles gets no block and a word why, as --titles exits for it.
    EXPECT_EQ(o.err, silent + ": no titles found, no CUE sheet for it\n");
    // Finding no titles is not an error, so the status is 0 although nothing is printed; -q drops
    // the notice as well.
    const Output alone = Scan({"--titles", "--format", "cue", silent});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(Scan({"--titles", "--format", "cue", "-q", silent}).err, "");

    // A name the FILE entry cannot hold: no block, the reason, and exit status 1.
    const Output bad = Scan({"--titles", "--format", "cue", quoted, second});
    // Unlike a recording without titles this one counts as failed. The next recording still gets
    // its block and starts at track 1.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "FILE \"second.mp2\" MP3\n" + tracks(1));
    EXPECT_EQ(bad.err, "quillon-scan: " + quoted +
                           ": a CUE sheet cannot name a file whose name holds a double quote, a "
                           "backslash or a line break: no CUE sheet for it\n");
}

TEST_F(CliTest, OutputThatCannotBeWrittenIsAnError) {
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::WriteMp2(mp2, quillon::test::SongsProgram(), {90000, 0});
    rg::TProgram p;
    p.Pid = 257;
    const std::string ts = (dir / "x.ts").string();
    rg::WriteTs(ts, {p}, {2000, 0});
    const fs::path cut = dir / "Musik";
    // One call for each kind of output, down to --version, since each has to notice that its text
    // was lost.
    for (const std::vector<std::string>& args : {std::vector<std::string>{mp2},
                                                 {"--raw", "--format", "json", mp2},
                                                 {"--titles", mp2},
                                                 {"--titles", "--format", "cue", mp2},
                                                 {"--list-pids", ts},
                                                 {"--cut", cut.string(), "--adjust", "0", mp2},
                                                 {"--version"}}) {
        // Every write to /dev/full fails for lack of space, which gives a full disk without
        // filling one.
        const Output o = Run(args, {"/dev/full"});
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err, "quillon-scan: write error on standard output: No space left on device\n")
            << args[0];
    }
    // The cut itself is done; only the list of its files is lost.
    EXPECT_EQ(std::distance(fs::directory_iterator(cut), fs::directory_iterator()), 3);
}

TEST_F(CliTest, AReaderThatClosesThePipeEndsTheRunQuietly) {
    // More output than a pipe holds: the writes after the reader has gone fail.
    const std::string mp2 = Mp2("x.mp2", kSongs, 12000, 64);
    std::vector<std::string> args = {"--raw"};
    // The three raw lines take 47 + 47 + 45 = 139 bytes, so 600 recordings give 83400, more than
    // the 65536 a Linux pipe holds by default. The program therefore cannot finish writing before
    // the reader closes.
    for (int i = 0; i < 600; ++i) args.push_back(mp2);
    for (const bool ignored : {false, true}) {
        // Reads 100 bytes and closes the pipe, once with SIGPIPE as usual and once with it ignored
        // from the start.
        const Output o = Run(args, {"", 100, ignored});
        EXPECT_EQ(o.err, "") << ignored;
        // Ended by SIGPIPE, as other tools are, also where it came in ignored; the shell
        // between may report that as 128 + 13.
        EXPECT_TRUE((WIFSIGNALED(o.wait) && WTERMSIG(o.wait) == SIGPIPE) ||
                    (WIFEXITED(o.wait) && WEXITSTATUS(o.wait) == 128 + SIGPIPE))
            << ignored << " " << o.wait;
    }
}
