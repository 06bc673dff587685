// Cutting titles out of generated recordings: the frames byte for byte, the pause search, names,
// tags and the file handling; MPEG audio and AAC.
#include "core/aac/AdtsLatm.h"
#include "core/audio/FrameLoudness.h"
#include "core/audio/MpegAudioHeader.h"
#include "core/files/FileError.h"
#include "core/scan/Scan.h"
#include "core/titles/TitleCut.h"

#include "tests/support/Printers.h"
#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"
#include "tools/rdsgen/RdsGen.h"

#include <gtest/gtest.h>
#include <mpg123.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace quillon;
using namespace quillon::test;
namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;

namespace {

// Offset and Length are in bytes, Start in ms. Offsets count from the first byte of the string
// that was walked, so for a cut file its tag has to be taken off first.
struct TSourceFrame {
    std::size_t Offset;
    std::size_t Length;
    std::int64_t Start;
};

// The frames of a clean MPEG audio or ADTS file, walked from its first byte, with their start
// times as the scan counts them (AAC: whole samples, in ms rounded down).
std::vector<TSourceFrame> SourceFrames(const std::string& data) {
    std::vector<TSourceFrame> frames;
    // The AAC time is worked out from the running sample count, so rounding does not add up: at 48
    // kHz the fourth frame starts at 3072 * 1000 / 48000 = 64 ms, while adding 21 ms three times
    // would give 63.
    std::int64_t t = 0, samples = 0;
    TMpegAudioHeader h;
    TAdtsHeader adts;
    // Seven bytes are the shortest ADTS header, so neither header reader is handed fewer than
    // that.
    for (std::size_t pos = 0; pos + 7 <= data.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(data.data() + pos);
        // Both kinds of header begin with the same sync bits. ADTS has zero in the layer bits, a
        // value that is reserved in MPEG audio.
        if (ReadAdtsHeader(p, adts)) {
            frames.push_back({pos, static_cast<std::size_t>(adts.FrameLength),
                              samples * 1000 / adts.SampleRate});
            samples += 1024;
            pos += static_cast<std::size_t>(adts.FrameLength);
        } else if (ReadMpegAudioHeader(p, h)) {
            frames.push_back({pos, static_cast<std::size_t>(h.FrameLength), t});
            // Bytes times 8 over kbit/s gives ms: 576 bytes at 192 kbit/s last 24 ms.
            t += h.FrameLength * 8 / h.Bitrate;
            pos += static_cast<std::size_t>(h.FrameLength);
        } else {
            // No resync: the walk ends at the first bytes that are no header. The callers compare
            // frame counts or positions, so a walk that stops early shows up there.
            break;
        }
    }
    return frames;
}

// The size of the ID3v2 tag at the start of a file; 0 when there is none.
std::size_t TagSize(const std::string& file) {
    // An ID3v2 header has ten bytes: the mark, the version, the flags and four bytes of size.
    if (file.size() < 10 || file.compare(0, 3, "ID3") != 0) return 0;
    std::size_t size = 0;
    // The size has seven bits a byte, highest first: 00 00 02 01 is 2 * 128 + 1 = 257. The ten
    // header bytes are not counted in it, so the result would be 267.
    for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(file[i]) & 0x7F);
    return 10 + size;
}

// Where a cut file's frames lie in the source: the frames [First, End) whose bytes it holds.
struct TSpan {
    // Indices into the source's frame list. End is one past the last frame held, and equals the
    // list's size when the cut reaches the recording's end.
    std::size_t First = 0, End = 0;
};

// Tries every source frame as the beginning and keeps those where the whole body matches and also
// ends on a frame border. A cut that begins or ends inside a frame, or leaves one out, is
// therefore not found.
TSpan FindInSource(const std::string& cutFile, const std::string& source,
                   const std::vector<TSourceFrame>& frames) {
    const std::string body = cutFile.substr(TagSize(cutFile));
    std::vector<TSpan> found;
    for (std::size_t a = 0; a < frames.size(); ++a) {
        // Near the end of the source compare() takes the bytes that are left, fewer than the body
        // has, and so reports a difference.
        if (source.compare(frames[a].Offset, body.size(), body) != 0) continue;
        std::size_t b = a;
        while (b < frames.size() && frames[b].Offset < frames[a].Offset + body.size()) ++b;
        const std::size_t end = b < frames.size() ? frames[b].Offset : source.size();
        if (end == frames[a].Offset + body.size()) found.push_back({a, b});
    }
    // Two matches would leave it open where the cut lies, so they fail as well. An empty body
    // matches at each frame and fails here too.
    EXPECT_EQ(found.size(), 1u) << "the cut's bytes are not one run of source frames";
    return found.empty() ? TSpan{} : found.front();
}

// Decodes a whole file; returns the samples (interleaved floats) and counts errors.
std::vector<float> Decode(const std::string& file, int& errors) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    // Without resync the decoder reports damaged data instead of skipping ahead to the next
    // header, so a bad joint between frames is counted as an error.
    mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_NO_RESYNC, 0);
    mpg123_open_feed(h);
    // The whole file goes in at once, tag included; libmpg123 steps over ID3v2 by itself.
    mpg123_feed(h, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    std::vector<float> samples;
    errors = 0;
    for (;;) {
        off_t num;
        unsigned char* audio;
        std::size_t bytes;
        const int rc = mpg123_decode_frame(h, &num, &audio, &bytes);
        // No more data will be fed, so a request for more is the normal end here.
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) break;
        // MPG123_NEW_FORMAT announces the output format before the first samples and is no
        // failure. After a real error decoding stops, so at most one is counted.
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            ++errors;
            break;
        }
        const auto* f = reinterpret_cast<const float*>(audio);
        samples.insert(samples.end(), f, f + bytes / sizeof(float));
    }
    mpg123_delete(h);
    return samples;
}

// Decodes the ADTS frames of a cut file with libavcodec, frame by frame: the samples of its
// first channel; `errors` counts failed frames and the decoder's error messages.
int gDecoderErrors = 0;

// The log callback is a plain function pointer and cannot capture, hence the global counter. It is
// reset on each call and added to `errors` at the end, because a decoder may log a fault and still
// return a frame.
std::vector<float> DecodeAac(const std::string& file, int& errors) {
    av_log_set_callback([](void*, int level, const char*, va_list) {
        // libav levels fall as severity rises, so this counts errors together with fatal and panic
        // messages.
        if (level <= AV_LOG_ERROR) ++gDecoderErrors;
    });
    gDecoderErrors = 0;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> samples;
    errors = avcodec_open2(c, codec, nullptr) < 0 ? 1 : 0;
    // SourceFrames stops at the first byte that is no header, so with the tag in front it would
    // find no frame at all.
    const std::string body = file.substr(TagSize(file));
    for (const TSourceFrame& f : SourceFrames(body)) {
        // av_new_packet allocates the padding that the decoder may read past the data, which a
        // pointer into the string would not guarantee.
        av_new_packet(packet, static_cast<int>(f.Length));
        std::memcpy(packet->data, body.data() + f.Offset, f.Length);
        if (avcodec_send_packet(c, packet) < 0) ++errors;
        av_packet_unref(packet);
        while (avcodec_receive_frame(c, frame) == 0) {
            // Read as planar float: each channel has its own plane, and plane 0 is the first
            // channel. The result is therefore 1024 samples a frame whether the sound is mono or
            // stereo.
            const auto* s = reinterpret_cast<const float*>(frame->extended_data[0]);
            samples.insert(samples.end(), s, s + frame->nb_samples);
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
    // The callback holds for the whole process; left in place it would go on counting messages
    // from other tests.
    av_log_set_callback(av_log_default_callback);
    errors += gDecoderErrors;
    return samples;
}

// Samples past the end count as silence, since the sum is divided by the full count. The count
// must not be zero.
double Rms(const std::vector<float>& s, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i) sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(count));
}

// Where the files of the three songs lie in the source; each cut at a song's border falls
// inside the 0.6 s gap: song 1 -> 2 at 30 s, the end of song 2 before the speech at 55 s, the
// start of song 3 at 64.4 s; the last ends at the recording's end.
std::vector<TSpan> ExpectCutsInTheGaps(const std::vector<std::string>& written,
                                       const std::string& source,
                                       const std::vector<TSourceFrame>& frames) {
    std::vector<TSpan> spans;
    for (const std::string& w : written) spans.push_back(FindInSource(ReadFile(w), source, frames));
    // The checks below index three spans. A caller that goes on to index the result has to check
    // its size itself.
    if (spans.size() != 3) {
        ADD_FAILURE() << spans.size() << " files";
        return spans;
    }
    // Valid only for a frame that exists. The last span's End is one past the list, so it is
    // compared as an index and not as a time.
    const auto cutAt = [&](std::size_t frame) { return frames[frame].Start; };
    // The recording's end never moves.
    EXPECT_EQ(spans[2].End, frames.size());
    EXPECT_GE(cutAt(spans[0].End), 30000);
    EXPECT_LE(cutAt(spans[0].End), 30600);
    // Songs 1 and 2 share one cut point: no frame between them is lost and none is in both files.
    EXPECT_EQ(spans[1].First, spans[0].End);
    EXPECT_GE(cutAt(spans[1].End), 55000);
    EXPECT_LE(cutAt(spans[1].End), 55600);
    EXPECT_GE(cutAt(spans[2].First), 64400);
    EXPECT_LE(cutAt(spans[2].First), 65000);
    return spans;
}

// Heard: song file i (decoded, `frame` samples a frame) starts in near-silence, and so do the
// ends of the first two, against the music in its middle.
void ExpectQuietEdges(const std::vector<float>& s, std::size_t i, std::size_t frame) {
    // Forty frames from the middle of the file stand for the music. `frame` counts floats, so for
    // interleaved stereo it is 1152 * 2.
    const double music = Rms(s, s.size() / 2, 40 * frame);
    // The first song has no gap cut at its start, and the last one ends with the recording, so
    // those two edges are not tested. A hundredth of the music's amplitude is 40 dB down.
    if (i > 0) {
        EXPECT_LT(Rms(s, 0, 4 * frame), music / 100);
    }
    if (i < 2) {
        EXPECT_LT(Rms(s, s.size() - 4 * frame, 4 * frame), music / 100);
    }
}

// Gives the first frame of that ID as UTF-8. A missing frame and an empty one both give "", so a
// check against "" accepts either.
std::string Frame(TagLib::ID3v2::Tag* tag, const char* id) {
    const auto& list = tag->frameListMap()[id];
    return list.isEmpty() ? "" : list.front()->toString().to8Bit(true);
}

// PID 0 stands for a plain audio file, and a reach of 0 switches the pause search off.
TCutOptions Options(const std::string& folder, std::uint16_t pid = 0, std::int64_t adjustMs = 0) {
    TCutOptions options;
    options.Folder = folder;
    options.Pid = pid;
    options.AdjustMs = adjustMs;
    return options;
}

// Shared steps of the file tests: write a generated recording, take its titles from a scan, cut
// them into the folder "out". A test that cuts twice with Cut() has to empty that folder or expect
// numbered names.
class TitleCutTest : public TempDirTest {
protected:
    static rg::TProgram Songs() { return SongsProgram(); }
    // The same programme as Songs() with only the codec and bitrate changed, so the song times
    // hold for both.
    static rg::TProgram AacSongs() {
        rg::TProgram p = SongsProgram();
        p.Audio.Codec = rg::TCodec::Aac;
        p.Audio.BitrateKbps = 96;
        return p;
    }

    // Writes the recording, scans it and finds its titles.
    TTitleList Titles(const std::string& path, std::uint16_t pid = 0) {
        TRecordList records;
        // ScanMpegAudioFile reads ADTS files too, so PID 0 serves .mp2 and .aac alike.
        const std::int64_t duration =
            pid ? ScanTransportStreamFile(path, pid, records) : ScanMpegAudioFile(path, records);
        return FindTitles(records, duration);
    }

    // For cuts that must succeed as a whole. Tests that expect failures, a cancel or an exception
    // call CutTitles directly and look at the report themselves.
    std::vector<std::string> Cut(const std::string& path, const TTitleList& titles,
                                 std::int64_t adjustMs, std::uint16_t pid = 0) {
        TCutReport report;
        std::vector<int> progress;
        CutTitles(path, titles, Options((dir / "out").string(), pid, adjustMs), report,
                  [&](int p) { progress.push_back(p); });
        // The -1 makes a cut that never reported progress fail here, instead of reading the back
        // of an empty list.
        EXPECT_EQ(progress.empty() ? -1 : progress.back(), 100);
        EXPECT_TRUE(report.Complete());
        return report.Written;
    }
};

} // namespace

TEST_F(TitleCutTest, CutsTheFramesOfEachTitleByteForByte) {
    for (const bool aac : {false, true}) {
        SCOPED_TRACE(aac ? "AAC" : "MPEG audio");
        const std::string path = (dir / (aac ? "songs.aac" : "songs.mp2")).string();
        if (aac)
            rg::WriteAac(path, AacSongs(), {90000, 0});
        else
            rg::WriteMp2(path, Songs(), {90000, 0});
        const TTitleList titles = Titles(path);
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[1].Album, "Harbour Lights");

        const std::string source = ReadFile(path);
        const auto frames = SourceFrames(source);
        // No search, so the cuts lie at the titles' own times and the frame borders can be checked
        // exactly.
        const std::vector<std::string> written = Cut(path, titles, 0);
        ASSERT_EQ(written.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(written[i]);
            EXPECT_EQ(fs::path(written[i]).extension(), aac ? ".aac" : ".mp2");
            const std::string file = ReadFile(written[i]);
            const TSpan span = FindInSource(file, source, frames);
            // Exactly the frames whose start lies in [Start, End).
            EXPECT_GE(frames[span.First].Start, titles[i].Start);
            // The frame before the file's first one starts too early for the title, so none was
            // left out at the front.
            EXPECT_LT(frames[span.First - 1].Start, titles[i].Start);
            EXPECT_LT(frames[span.End - 1].Start, titles[i].End);
            // Only the last title may run to the recording's end; the others need a following
            // frame that starts at or after their end.
            if (span.End < frames.size())
                EXPECT_GE(frames[span.End].Start, titles[i].End);
            else
                EXPECT_EQ(i, 2u);
            int errors = 0;
            const std::vector<float> samples = aac ? DecodeAac(file, errors) : Decode(file, errors);
            EXPECT_EQ(errors, 0);
            // Decode gives both channels interleaved, 1152 * 2 a frame; DecodeAac gives the first
            // channel, 1024 a frame. Equal counts mean that each frame decodes on its own, also
            // the first one after a cut.
            EXPECT_EQ(samples.size(), (span.End - span.First) * (aac ? 1024 : 1152 * 2));
        }
    }
}

TEST_F(TitleCutTest, CutsAtThePauseBetweenSongs) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    const TTitleList titles = Titles(path);
    ASSERT_EQ(titles.size(), 3u);
    const std::string source = ReadFile(path);
    const auto frames = SourceFrames(source);
    // A reach of 10 s takes in the gap at 64.4 s from the later time at which song 3 is announced.
    const std::vector<std::string> written = Cut(path, titles, 10000);
    ASSERT_EQ(written.size(), 3u);

    const std::vector<TSpan> spans = ExpectCutsInTheGaps(written, source, frames);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SCOPED_TRACE(written[i]);
        int errors = 0;
        const std::vector<float> s = Decode(ReadFile(written[i]), errors);
        EXPECT_EQ(errors, 0);
        // Two channels, so a frame is 1152 * 2 floats.
        ExpectQuietEdges(s, i, 1152 * 2);
        // The comment names where the file starts, not the RT+ time it was moved from.
        TagLib::MPEG::File file(written[i].c_str());
        ASSERT_NE(file.ID3v2Tag(), nullptr);
        EXPECT_EQ(Frame(file.ID3v2Tag(), "COMM"),
                  "songs.mp2 ab " + TitleTimeText(frames[spans[i].First].Start));
    }
    // The start of song 3 moved back into the pause before its RT+ time.
    ASSERT_EQ(spans.size(), 3u);
    // Without this a start that merely happened to lie in the gap would pass as well.
    EXPECT_LT(frames[spans[2].First].Start, titles[2].Start);
}

TEST_F(TitleCutTest, CutsFallIntoThePauseBetweenTheNeighbouringCuts) {
    // Music with pauses: 30.0-30.6 s, 61.5-61.8 s, 88.0-88.6 s, and one before (119.2-119.8 s)
    // and one after (121.1-121.9 s) a jingle; 150 s long.
    rg::TProgram p;
    // Only the silences are taken from the parsed script; the rest of the programme keeps its
    // defaults, and the titles are given by hand in the cases below.
    p.Silences = rg::ParseScript("00:30 silence 0.6\n"
                                 "01:01.5 silence 0.3\n"
                                 "01:28 silence 0.6\n"
                                 "01:59.2 silence 0.6\n"
                                 "02:01.1 silence 0.8\n")
                     .Silences;
    const std::string path = (dir / "pauses.mp2").string();
    rg::WriteMp2(path, p, {150000, 0});
    TRecordList records;
    const std::int64_t duration = ScanMpegAudioFile(path, records);
    const std::string source = ReadFile(path);
    const auto frames = SourceFrames(source);

    // Where each title's file starts and ends: within [Lo, Hi].
    struct TRange {
        // Inclusive at both ends. `start` and `end` have no width, so those edges may not move at
        // all.
        std::int64_t Lo, Hi;
    };
    const TRange start{0, 0}, end{duration, duration}, p1{30000, 30600}, p2{61500, 61800},
        p4{88000, 88600}, beforeJingle{119200, 119800}, afterJingle{121100, 121900};
    struct TFile {
        TRange First, End;
    };
    // In the second case the title's end at 86000 and the new row's start at 96000 bound each
    // other's windows, and both find the pause at 88000. No pause lies near 100000, so for that
    // edge only the reach of 10 s is checked. In the last case the middle, 61500, is the latest
    // start and 61501 the earliest end.
    const struct {
        const char* what;
        TTitleList titles;
        std::int64_t adjustMs;
        std::vector<TFile> files;
    } cases[] = {
        {"running 0 at 120 s for a jingle, the next song's RT+ at 126.1 s: the song ends before "
         "the jingle, the next starts after it and lasts to the recording's end",
         {{0, 120000, "A", "Erstes Lied", ""}, {126100, duration, "B", "Zweites Lied", ""}},
         10000,
         {{start, beforeJingle}, {afterJingle, end}}},
        {"a row added by hand 8 s after a title that running 0 ended",
         {{65000, 86000, "A", "Erstes Lied", ""}, {96000, 100000, "", "Neuer Titel", ""}},
         10000,
         {{p2, p4}, {p4, {100000 - 10000, 100000 + 10000}}}},
        {"two songs meet at a late RT+",
         {{0, 33600, "A", "Erstes Lied", ""}, {33600, duration, "B", "Zweites Lied", ""}},
         10000,
         {{start, p1}, {p1, end}}},
        {"a short title around a pause keeps the frame at its middle",
         {{60000, 63000, "", "Kurz", ""}},
         10000,
         {{{50000, 61500}, {61501, 73000}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Files left over from the case before would push the new ones to numbered names.
        fs::remove_all(dir / "out");
        const std::vector<std::string> written = Cut(path, c.titles, c.adjustMs);
        ASSERT_EQ(written.size(), c.files.size());
        std::size_t previousEnd = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(written[i]);
            const TSpan span = FindInSource(ReadFile(written[i]), source, frames);
            const std::int64_t first = frames[span.First].Start;
            // A cut at the recording's end has no following frame to take the time from, so the
            // scan's duration stands in.
            const std::int64_t last = span.End < frames.size() ? frames[span.End].Start : duration;
            EXPECT_GE(first, c.files[i].First.Lo);
            EXPECT_LE(first, c.files[i].First.Hi);
            EXPECT_GE(last, c.files[i].End.Lo);
            EXPECT_LE(last, c.files[i].End.Hi);
            // Equal is allowed: titles that meet share the border, and the next file begins with
            // the frame right after the previous one.
            EXPECT_GE(span.First, previousEnd) << "overlaps the title before";
            previousEnd = span.End;
        }
    }
}

TEST_F(TitleCutTest, TransportStreamGivesTheSameFramesAsTheAudioFile) {
    rg::TProgram songs = Songs();
    songs.Pid = 258;
    // A second programme in the same stream, with its own PID and bitrate and no events. Frames
    // taken from it by mistake would differ in length from those of songs.mp2.
    rg::TProgram other = Songs();
    other.Pid = 257;
    other.Audio.BitrateKbps = 128;
    other.Events.clear();
    const std::string ts = (dir / "songs.ts").string();
    const std::string mp2 = (dir / "songs.mp2").string();
    rg::WriteTs(ts, {other, songs}, {90000, 0});
    rg::WriteMp2(mp2, songs, {90000, 0});

    const TTitleList titles = Titles(ts, 258);
    // The same times to the ms, so the one title list can be used for both cuts below.
    EXPECT_EQ(titles, Titles(mp2));
    const std::vector<std::string> fromTs = Cut(ts, titles, 10000, 258);
    const std::vector<std::string> fromMp2 = Cut(mp2, titles, 10000);
    ASSERT_EQ(fromTs.size(), 3u);
    ASSERT_EQ(fromMp2.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(fromTs[i]);
        const std::string a = ReadFile(fromTs[i]), b = ReadFile(fromMp2[i]);
        // The tags differ because the comment names the recording, songs.ts or songs.mp2. Only the
        // audio behind them has to match.
        EXPECT_EQ(a.substr(TagSize(a)), b.substr(TagSize(b)));
    }
}

TEST_F(TitleCutTest, NamesAndTags) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    TTitleList titles = Titles(path);
    ASSERT_EQ(titles.size(), 3u);
    // Without an artist the name is the title alone, with no dash in front.
    titles[2].Artist.clear();
    const std::vector<std::string> written = Cut(path, titles, 0);
    const fs::path out = dir / "out";
    EXPECT_EQ(written,
              (std::vector<std::string>{(out / "Zoë Brückner - Grüße aus Tölz.mp2").string(),
                                        (out / "The Lakeside Five - Blue Morning.mp2").string(),
                                        (out / "Bergfeuer.mp2").string()}));

    TagLib::MPEG::File file(written[1].c_str());
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
    ASSERT_NE(tag, nullptr);
    // Version 2.4, the first ID3v2 version that allows UTF-8 text.
    EXPECT_EQ(tag->header()->majorVersion(), 4u);
    EXPECT_EQ(Frame(tag, "TIT2"), "Blue Morning");
    EXPECT_EQ(Frame(tag, "TPE1"), "The Lakeside Five");
    EXPECT_EQ(Frame(tag, "TALB"), "Harbour Lights");
    EXPECT_EQ(Frame(tag, "COMM"), "songs.mp2 ab " + TitleTimeText(titles[1].Start));
    EXPECT_FALSE(file.hasAPETag());
    EXPECT_FALSE(file.hasID3v1Tag());

    TagLib::MPEG::File umlauts(written[0].c_str());
    EXPECT_EQ(Frame(umlauts.ID3v2Tag(), "TIT2"), "Grüße aus Tölz");
    TagLib::MPEG::File noArtist(written[2].c_str());
    // Frame() gives "" for a missing frame as for an empty one, so this only says that no text is
    // shown.
    EXPECT_EQ(Frame(noArtist.ID3v2Tag(), "TPE1"), "");
    EXPECT_EQ(Frame(noArtist.ID3v2Tag(), "TALB"), "");
}

TEST_F(TitleCutTest, NeverOverwritesAFile) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    TTitleList titles = Titles(path);
    ASSERT_EQ(titles.size(), 3u);
    // The folder and the file have to be there before the cut, so that the first title already
    // finds its name taken.
    fs::create_directories(dir / "out");
    const fs::path existing = dir / "out" / "Bergfeuer.mp2";
    WriteFile(existing, "mine");
    // Two titles of the same name in one cut, and one whose name is taken.
    titles[0].Artist = titles[1].Artist = titles[2].Artist = "";
    titles[0].Title = titles[1].Title = titles[2].Title = "Bergfeuer";
    // The numbers follow the order of the titles. The plain name belongs to the existing file, so
    // the first free one is (2), and each file written takes the next.
    const std::vector<std::string> written = Cut(path, titles, 0);
    EXPECT_EQ(written, (std::vector<std::string>{(dir / "out" / "Bergfeuer (2).mp2").string(),
                                                 (dir / "out" / "Bergfeuer (3).mp2").string(),
                                                 (dir / "out" / "Bergfeuer (4).mp2").string()}));
    EXPECT_EQ(ReadFile(existing), "mine");
}

TEST_F(TitleCutTest, AFolderThatRefusesFilesLeavesNothingBehind) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    const TTitleList titles = Titles(path);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Some systems or users can write in spite of the permissions; there the test would prove
    // nothing and is skipped.
    if (!SetFolderReadOnly(out, true)) GTEST_SKIP() << "cannot make a read-only folder";
    TCutReport report;
    // A folder that refuses files ends the whole cut with an exception, unlike a single name that
    // cannot be written, which goes into the report's failures.
    try {
        CutTitles(path, titles, Options(out.string()), report);
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        // rfind(text, 0) == 0 tests for a prefix. The system's own reason follows and is left
        // open.
        EXPECT_EQ(std::string(e.what()).rfind("Datei \"" +
                                                  (out / "Zoë Brückner - Grüße aus "
                                                         "Tölz.mp2")
                                                      .string() +
                                                  "\" kann nicht erstellt werden. ",
                                              0),
                  0u)
            << e.what();
    }
    // Writable again before the checks below, so that these fail for their own reasons and the
    // temporary folder can be removed.
    SetFolderReadOnly(out, false);
    EXPECT_TRUE(report.Written.empty());
    EXPECT_TRUE(fs::is_empty(out));

    // A recording that cannot be read says so as the scan does.
    EXPECT_THROW(CutTitles((dir / "missing.mp2").string(), titles, Options(out.string()), report),
                 TFileError);

    // A target folder that cannot be made is named as a folder.
    WriteFile(dir / "Datei", "");
    // "Datei" is a regular file, so no folder can be made beneath it, and the message must name
    // the folder instead of a title's file.
    try {
        CutTitles(path, titles, Options((dir / "Datei" / "Lieder").string()), report);
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Ordner \"" + (dir / "Datei" / "Lieder").string() +
                                             "\" kann nicht erstellt werden. Not a directory");
    }
}

namespace {

// A folder whose path is `length` bytes long, made of long names.
fs::path FolderOfLength(const fs::path& base, std::size_t length) {
    fs::path folder = base;
    while (folder.string().size() < length) {
        // One byte goes to the separator. From 30 bytes to 500: names of 200, 200 and 67 give
        // lengths of 231, 432 and 500.
        const std::size_t left = length - folder.string().size() - 1;
        folder /= std::string(std::min<std::size_t>(left, 200), 'd');
    }
    fs::create_directories(folder);
    return folder;
}

// The names in a folder, hidden ones included.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // A directory is listed in no defined order, so the names are sorted; expected lists have to
    // be in byte order too.
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a test body with unnamed files and again with the hidden temporaries of file systems
// that have none.
template <typename Body> void InBothWaysOfWriting(Body body) {
    // The body runs twice and is told which way is in use, so that it can pick a folder of its own
    // for each run.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "hidden temporaries" : "unnamed files");
        if (named) ::setenv("QUILLON_NO_TMPFILE", "1", 1);
        // A failed ASSERT inside the body only returns from the body, so the variable is still
        // removed and does not reach later tests.
        body(named);
        ::unsetenv("QUILLON_NO_TMPFILE");
    }
}

} // namespace

TEST_F(TitleCutTest, ATitleThatCannotBeWrittenDoesNotStopTheOthers) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    TTitleList titles = Titles(path);
    ASSERT_EQ(titles.size(), 3u);
    // The folder below leaves 59 bytes for a name after the separator. The other two names take 38
    // and 41 bytes; this one takes 84 with its artist and extension.
    titles[1].Title = std::string(60, 'x');
    InBothWaysOfWriting([&](bool named) {
        // A path of the longest length the system takes holds the other titles' names, but
        // not this one.
        const fs::path out = FolderOfLength(dir / (named ? "b" : "a"), PATH_MAX - 1 - 60);
        // A name that is too long concerns one title only, so CutTitles returns normally and the
        // failure is found in the report.
        TCutReport report;
        CutTitles(path, titles, Options(out.string()), report);
        std::vector<std::string> written;
        for (const std::string& w : report.Written) written.push_back(fs::path(w).filename());
        const std::vector<std::string> others = {"Zoë Brückner - Grüße aus Tölz.mp2",
                                                 "Hansi & die Wendelsteiner - Bergfeuer.mp2"};
        EXPECT_EQ(written, others);
        ASSERT_EQ(report.Failures.size(), 1u);
        EXPECT_EQ(report.Failures[0].Title, titles[1]);
        // Only the end of the message is compared, as the path in front of it is thousands of
        // bytes long.
        EXPECT_TRUE(report.Failures[0].Message.ends_with(
            std::string(60, 'x') + ".mp2\" kann nicht erstellt werden. File name too long"));
        EXPECT_FALSE(report.Complete());
        // The report is in title order, NamesIn in byte order: "Hansi" comes before "Zoë", hence
        // the swap. A hidden temporary left behind would appear here as a third name.
        EXPECT_EQ(NamesIn(out), (std::vector<std::string>{others[1], others[0]}));
    });
}

TEST_F(TitleCutTest, ACancelledCutKeepsTheCompleteFilesAndLeavesNoOther) {
    // Read in blocks of 16 s.
    rg::TProgram songs = Songs();
    // At 384 kbit/s a second takes 48000 bytes, so 16 s are 768000 bytes. Progress then comes in
    // steps coarse enough to place the cancel within a known song.
    songs.Audio.BitrateKbps = 384;
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, songs, {90000, 0});
    const TTitleList titles = Titles(path);
    // The uncancelled cut is the reference for the bytes of the one file that has to survive.
    const std::vector<std::string> whole = Cut(path, titles, 0);
    ASSERT_EQ(whole.size(), 3u);
    InBothWaysOfWriting([&](bool named) {
        const fs::path out = dir / (named ? "b" : "a");
        std::atomic<bool> cancel{false};
        TCutOptions options = Options(out.string());
        // CutTitles gets a pointer, so the flag must outlive the call. It is declared inside the
        // body to start as false in both runs.
        options.Cancel = &cancel;
        TCutReport report;
        // Cancelled at 48 s, in the middle of the second song.
        CutTitles(path, titles, options, report, [&](int percent) { cancel = percent >= 50; });
        // Blocks end at 16, 32 and 48 s, which is 17, 35 and 53 percent of 90 s, so the third
        // report is the first to set the flag. Song 1 ended near 30 s and is complete; song 2 runs
        // to about 55 s and must be dropped. A cancel is no exception: the call returns.
        EXPECT_TRUE(report.Cancelled);
        EXPECT_FALSE(report.Complete());
        ASSERT_EQ(report.Written.size(), 1u);
        EXPECT_EQ(NamesIn(out), std::vector<std::string>{"Zoë Brückner - Grüße aus Tölz.mp2"});
        EXPECT_EQ(ReadFile(report.Written[0]), ReadFile(whole[0]));
    });
}

TEST_F(TitleCutTest, ManyTitlesAreNamedInTheOrderTheyEndWhetherCancelledOrNot) {
    // 150 titles of 0.6 s: the files are flushed and named in several groups.
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    TTitleList titles;
    // Titles that join without gaps, 150 * 600 ms = 90 s, so they cover the whole recording and
    // each frame belongs to one of them.
    for (int i = 0; i < 150; ++i)
        titles.push_back({i * 600, i * 600 + 600, "", "Titel " + std::to_string(i), ""});
    const std::vector<std::string> whole = Cut(path, titles, 0);
    ASSERT_EQ(whole.size(), 150u);
    InBothWaysOfWriting([&](bool named) {
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(cancelled ? "cancelled" : "whole");
            // The folders are a0, a1, b0 and b1, one for each run, so no name is taken from the
            // run before.
            const fs::path out = dir / ((named ? "b" : "a") + std::to_string(cancelled));
            std::atomic<bool> cancel{false};
            TCutOptions options = Options(out.string());
            options.Cancel = &cancel;
            TCutReport report;
            // The flag stays false throughout in the uncancelled run, so both runs take the same
            // path up to the cancel.
            CutTitles(path, titles, options, report,
                      [&](int percent) { cancel = cancelled && percent >= 50; });
            EXPECT_EQ(report.Cancelled, cancelled);
            EXPECT_TRUE(report.Failures.empty());
            // The first titles, each once, in order; in the folder they alone, nothing hidden.
            std::vector<std::string> written;
            for (const std::string& w : report.Written) written.push_back(fs::path(w).filename());
            // The cancel comes at half the recording or later. At 45 s, 75 titles have ended, so
            // more than 64 must be there, but not all 150.
            if (cancelled) {
                EXPECT_GT(written.size(), 64u);
                EXPECT_LT(written.size(), 150u);
            }
            // The loop below indexes `whole` with the same i.
            ASSERT_LE(written.size(), whole.size());
            for (std::size_t i = 0; i < written.size(); ++i) {
                EXPECT_EQ(written[i], "Titel " + std::to_string(i) + ".mp2");
                // A plain comparison, because EXPECT_EQ would print the audio bytes of both files
                // on a failure.
                EXPECT_TRUE(ReadFile(report.Written[i]) == ReadFile(whole[i])) << written[i];
            }
            // Sorted only after the order has been checked: by bytes "Titel 10" comes before
            // "Titel 2", which is how NamesIn lists them.
            std::sort(written.begin(), written.end());
            EXPECT_EQ(NamesIn(out), written);
        }
    });
}

TEST_F(TitleCutTest, ARecordingThatCannotBeReadIsAReadErrorNotATitlesFailure) {
    // Read in blocks of 16 s; the recording loses its second half while it is cut.
    rg::TProgram songs = Songs();
    songs.Audio.BitrateKbps = 384;
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, songs, {90000, 0});
    const TTitleList titles = Titles(path);
    const auto size = fs::file_size(path);
    InBothWaysOfWriting([&](bool named) {
        // The run before cut the recording down to half, so it is written anew for each way of
        // writing.
        rg::WriteMp2(path, songs, {90000, 0});
        const fs::path out = dir / (named ? "b" : "a");
        TCutReport report;
        // The type lets a caller name the recording in the message.
        EXPECT_THROW(CutTitles(path, titles, Options(out.string()), report,
                               [&](int percent) {
                                   // The first report at or above 30 percent comes after the block
                                   // that ends at 32 s. The file then ends at 45 s, and the read
                                   // beyond that has to fail.
                                   if (percent >= 30) fs::resize_file(path, size / 2);
                               }),
                     TStreamReadError);
        // The fault lies with the recording, so no title may be blamed for it.
        EXPECT_TRUE(report.Failures.empty());
        // Files finished before the error may stay, but only those the report names; one more
        // entry would be a leftover temporary.
        EXPECT_EQ(NamesIn(out).size(), report.Written.size());
    });
}

TEST_F(TitleCutTest, ARecordingChangedSinceItsScanIsNotCut) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    const std::string original = ReadFile(path);
    const struct {
        const char* name;
        std::string bytes; // the recording at the cut
        bool newTime;      // written after the scan
        // Null when the cut has to go ahead; otherwise the text that follows the path in the
        // message.
        const char* refused;
    } cases[] = {
        {"unchanged", original, false, nullptr},
        {"grown, as while it is recorded", original + original.substr(0, 100000), true, nullptr},
        {"shrunk", original.substr(0, original.size() - 1000), true,
         " ist seit dem Einlesen kürzer geworden ("},
        {"changed in place", std::string(original).replace(5000, 3, "abc"), true,
         " wurde seit dem Einlesen geändert; bitte neu einlesen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, original);
        TRecordList records;
        TRecordingStamp stamp;
        // The stamp is taken by the scan itself and describes the recording that the titles belong
        // to.
        const std::int64_t duration = ScanMpegAudioFile(path, records, {}, &stamp);
        EXPECT_EQ(stamp.Size, original.size());
        WriteFile(path, c.bytes);
        if (c.newTime) {
            // However coarse the clock, a change has a time of its own.
            const timespec times[2] = {{0, UTIME_OMIT}, {stamp.ChangedNs / 1000000000 + 1, 0}};
            // One full second later than the stamp, with the access time left alone through
            // UTIME_OMIT.
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        } else {
            // WriteFile has just set a new time although the bytes are the same. The scan's time
            // is put back to the ns, split into seconds and remainder.
            const timespec times[2] = {
                {0, UTIME_OMIT}, {stamp.ChangedNs / 1000000000, stamp.ChangedNs % 1000000000}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        }
        const fs::path out = dir / c.name;
        TCutOptions options = Options(out.string());
        // Handing over the stamp is what asks for the comparison; the tests that leave it out cut
        // without one.
        options.Scanned = stamp;
        TCutReport report;
        try {
            CutTitles(path, FindTitles(records, duration), options, report);
            EXPECT_EQ(c.refused, nullptr) << "not refused";
            // A recording that has only grown is cut as scanned: the titles found before still lie
            // in its unchanged front part.
            EXPECT_EQ(report.Written.size(), 3u);
        } catch (const TFileError& e) {
            ASSERT_NE(c.refused, nullptr) << e.what();
            // The second letter tells the two texts apart: " ist" is the shrunk case, which goes
            // on with both sizes, while " wurde" is complete as it stands.
            EXPECT_EQ(std::string(e.what()),
                      "Datei " + path + c.refused +
                          (c.refused[1] == 'i' ? std::to_string(c.bytes.size()) + " statt " +
                                                     std::to_string(original.size()) +
                                                     " Bytes); bitte neu einlesen."
                                               : ""));
            // The refusal has to come before the target folder is made, so nothing is left to
            // clear away.
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST_F(TitleCutTest, ARecordingNameThatIsNoValidUtf8GivesAReadableComment) {
    // FC is ü in Latin-1, but this byte does not occur in UTF-8. The file system takes it as it
    // is; names and tags made from it have to be valid text.
    const std::string path = (dir / "Welle \xFC.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    TTitleList titles = Titles(path);
    ASSERT_EQ(titles.size(), 3u);
    // With neither artist nor title the file is named after the recording and the title's start.
    // The bad byte becomes "_" in the name and U+FFFD in the comment.
    titles[0].Artist = titles[0].Title = "";
    const std::vector<std::string> written = Cut(path, titles, 0);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(fs::path(written[0]).filename(), "Welle _ 00-00-03.mp2");
    TagLib::MPEG::File file(written[0].c_str());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    EXPECT_EQ(Frame(file.ID3v2Tag(), "COMM"),
              "Welle \uFFFD.mp2 ab " + TitleTimeText(titles[0].Start));
}

TEST_F(TitleCutTest, TitlesOutsideTheRecordingGiveNoFile) {
    const std::string path = (dir / "songs.mp2").string();
    rg::WriteMp2(path, Songs(), {90000, 0});
    // With a reach of 10 s the first title's start could move back to 90000, but the last frame of
    // this 90 s recording starts before that, so there is still nothing to write.
    const TTitleList titles = {{100000, 120000, "X", "After the end", ""},
                               {5000, 5000, "X", "Empty", ""},
                               {6000, 4000, "X", "Backwards", ""}};
    // Cut() also demands a complete report and progress up to 100: a title without frames is
    // passed over and is no failure.
    EXPECT_TRUE(Cut(path, titles, 10000).empty());
}

TEST(FrameLoudness, TellsMusicFromSilenceInEveryLayout) {
    // Each layout reads its side information through another allocation table; a wrong one
    // would give noise for the near-silent frames.
    const struct {
        // Together with the channel count, the sample rate and bitrate decide which allocation
        // table a Layer II frame uses. With a CRC the side information starts two bytes later.
        int rate, bitrate;
        bool mono, crc;
    } layouts[] = {
        {48000, 192, false, false}, {44100, 128, false, true}, {32000, 384, false, false},
        {48000, 64, true, false},   {48000, 32, true, true},   {32000, 32, true, false},
        {44100, 48, true, false},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.rate << " Hz " << l.bitrate << " kbit/s");
        rg::TProgram p;
        p.Audio = {l.rate, l.bitrate, l.mono, l.crc};
        p.Silences = rg::ParseScript("00:02 silence 2").Silences;
        const std::vector<std::uint8_t> data = rg::MakeMp2(p, {5000, 0}).Data;
        const std::string bytes(data.begin(), data.end());
        for (const TSourceFrame& f : SourceFrames(bytes)) {
            const double e =
                Layer2FrameEnergy(reinterpret_cast<const std::uint8_t*>(bytes.data() + f.Offset),
                                  static_cast<int>(f.Length));
            // Silence lasts from 2000 to 4000 ms. Frames within 100 ms of either edge can hold
            // some of both and are not judged.
            if (f.Start >= 2100 && f.Start < 3900) {
                EXPECT_LT(e, 1e-5) << f.Start;
            } else if (f.Start < 1900 || f.Start > 4100) {
                // The bounds are a factor of ten apart, so a value between them fails on either
                // side.
                EXPECT_GT(e, 1e-4) << f.Start;
            }
        }
    }
}

TEST_F(TitleCutTest, AacInEveryFramingGivesTheSameFilesCutAtThePause) {
    const rg::TProgram songs = AacSongs();
    const std::string aac = (dir / "songs.aac").string();
    rg::WriteAac(aac, songs, {90000, 0});
    rg::TProgram adts = songs, latm = songs;
    adts.Pid = 258;
    // In MPEG-2 transport streams 0x0F announces AAC in ADTS and 0x11 AAC in LATM. The titles and
    // the audio of the two programmes are the same.
    adts.StreamType = 0x0F;
    latm.Pid = 259;
    latm.StreamType = 0x11;
    latm.Audio.LatmVersion = 1;
    const std::string ts = (dir / "songs.ts").string();
    rg::WriteTs(ts, {adts, latm}, {90000, 0});

    const TTitleList titles = Titles(aac);
    ASSERT_EQ(titles.size(), 3u);
    // Times and texts must not depend on the framing, as this one list is used for the cuts of all
    // three.
    EXPECT_EQ(Titles(ts, 258), titles);
    EXPECT_EQ(Titles(ts, 259), titles);

    const std::string source = ReadFile(aac);
    const auto frames = SourceFrames(source);
    const std::vector<std::string> written = Cut(aac, titles, 10000);
    ASSERT_EQ(written.size(), 3u);
    const std::vector<TSpan> spans = ExpectCutsInTheGaps(written, source, frames);

    // ADTS frames taken out of the transport stream, and LATM blocks rewrapped into ADTS: the
    // same bytes.
    for (const std::uint16_t pid : {std::uint16_t{258}, std::uint16_t{259}}) {
        const std::vector<std::string> fromTs = Cut(ts, titles, 10000, pid);
        ASSERT_EQ(fromTs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(fromTs[i]);
            const std::string a = ReadFile(fromTs[i]), b = ReadFile(written[i]);
            // Only the tags may differ, since the comment names songs.ts in one file and songs.aac
            // in the other.
            EXPECT_EQ(a.substr(TagSize(a)), b.substr(TagSize(b)));
        }
    }

    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(written[i]);
        int errors = 0;
        EXPECT_EQ(fs::path(written[i]).extension(), ".aac");
        const std::vector<float> s = DecodeAac(ReadFile(written[i]), errors);
        EXPECT_EQ(errors, 0);
        EXPECT_EQ(s.size(), (spans[i].End - spans[i].First) * 1024);
        // DecodeAac returns one channel, so a frame is 1024 floats here, not twice that.
        ExpectQuietEdges(s, i, 1024);
    }

    // The tag in front of the ADTS frames is read as for .mp2.
    TagLib::MPEG::File file(written[1].c_str());
    ASSERT_NE(file.ID3v2Tag(), nullptr);
    EXPECT_EQ(Frame(file.ID3v2Tag(), "TIT2"), "Blue Morning");
    EXPECT_EQ(Frame(file.ID3v2Tag(), "COMM"),
              "songs.aac ab " + TitleTimeText(frames[spans[1].First].Start));
}

TEST(FrameLoudness, TellsAacMusicFromSilence) {
    const struct {
        int rate, kbps;
        bool mono;
        int profile;
    } layouts[] = {
        {48000, 96, false, 2}, {44100, 64, true, 2},   {24000, 48, false, 2},
        {32000, 32, true, 2},  {48000, 128, false, 1},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(testing::Message() << l.rate << " Hz " << l.kbps << " kbit/s");
        rg::TProgram p;
        p.Audio.Codec = rg::TCodec::Aac;
        p.Audio.SampleRate = l.rate;
        p.Audio.BitrateKbps = l.kbps;
        p.Audio.Mono = l.mono;
        p.Audio.AacProfile = l.profile;
        p.Silences = rg::ParseScript("00:02 silence 2").Silences;
        const std::vector<std::uint8_t> data = rg::MakeAac(p, {5000, 0}).Data;
        const std::string bytes(data.begin(), data.end());
        // Both start at values that the first frame on each side replaces.
        double loudestSilence = 0, quietestMusic = 1e300;
        for (const TSourceFrame& f : SourceFrames(bytes)) {
            const double e =
                AacFrameEnergy(reinterpret_cast<const std::uint8_t*>(bytes.data() + f.Offset),
                               static_cast<int>(f.Length));
            // A negative energy means unknown. It would pass as perfect silence in the comparison
            // below, so it is ruled out first.
            ASSERT_GE(e, 0) << f.Start;
            if (f.Start >= 2100 && f.Start < 3900)
                loudestSilence = std::max(loudestSilence, e);
            else if (f.Start < 1900 || f.Start > 4100)
                quietestMusic = std::min(quietestMusic, e);
        }
        // At least 40 dB apart, frame by frame.
        EXPECT_LT(loudestSilence * 1e4, quietestMusic);
    }
}

namespace {

// The songs as an .mp2, an ADTS .aac, and a transport stream with the .mp2's frames (PID 258)
// and the .aac's as LATM (PID 259).
struct TSongFiles {
    std::string Mp2, Aac, Ts;
};

// The PIDs and the stream type are set only after the plain files are written, and the same two
// programmes then go into the transport stream. Its audio is therefore frame for frame that of the
// two files.
TSongFiles WriteSongFiles(const fs::path& dir) {
    TSongFiles files{(dir / "songs.mp2").string(), (dir / "songs.aac").string(),
                     (dir / "songs.ts").string()};
    rg::TProgram mp2 = SongsProgram();
    rg::WriteMp2(files.Mp2, mp2, {90000, 0});
    rg::TProgram aac = SongsProgram();
    aac.Audio.Codec = rg::TCodec::Aac;
    aac.Audio.BitrateKbps = 96;
    rg::WriteAac(files.Aac, aac, {90000, 0});
    mp2.Pid = 258;
    aac.Pid = 259;
    aac.StreamType = 0x11;
    aac.Audio.LatmVersion = 1;
    rg::WriteTs(files.Ts, {mp2, aac}, {90000, 0});
    return files;
}

// Runs the full scan, which fills the records for the titles and the frame table in one pass. PID
// 0 means a plain audio file, as in Options().
std::int64_t ScanFrames(const std::string& path, std::uint16_t pid, TScanFrames& frames,
                        TRecordList& records) {
    return pid ? ScanTransportStreamFile(path, pid, records, {}, nullptr, &frames)
               : ScanMpegAudioFile(path, records, {}, nullptr, &frames);
}

} // namespace

TEST_F(TitleCutTest, TheScansLevelTableHoldsEveryFrameAndTellsTheSongsFromTheirGaps) {
    const TSongFiles files = WriteSongFiles(dir);
    const struct {
        const char* what;
        std::string path;
        std::uint16_t pid;
        std::string source; // the audio file whose frames the recording holds
        bool places;        // the scan knows where each frame lies
    } cases[] = {
        {"MPEG audio", files.Mp2, 0, files.Mp2, true},
        {"ADTS", files.Aac, 0, files.Aac, true},
        {"MPEG audio in a transport stream", files.Ts, 258, files.Mp2, false},
        {"LATM in a transport stream", files.Ts, 259, files.Aac, false},
    };
    // The gaps of 0.6 s before the songs and the speech, and music well away from them.
    const std::vector<std::pair<std::int64_t, std::int64_t>> gaps = {
        {30000, 30600}, {55000, 55600}, {64400, 65000}};
    // A negative margin shrinks the gaps and a positive one widens them: 30000 to 30600 becomes
    // 30100 to 30500 with -100, and 29500 to 31100 with 500.
    const auto inGap = [&](std::int64_t t, std::int64_t margin) {
        return std::any_of(gaps.begin(), gaps.end(), [&](const auto& g) {
            return t >= g.first - margin && t < g.second + margin;
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanFrames frames;
        TRecordList records;
        const std::int64_t duration = ScanFrames(c.path, c.pid, frames, records);
        const std::string source = ReadFile(c.source);
        const auto sourceFrames = SourceFrames(source);
        const TLevelTable& levels = frames.Levels;
        ASSERT_EQ(levels.Size(), sourceFrames.size());
        EXPECT_EQ(levels.EndMs(), duration);
        // In a transport stream a frame's bytes are spread over packets, so no single offset and
        // length describes them, and the places stay incomplete.
        EXPECT_EQ(frames.Places.Complete(), c.places);
        // Start values for a maximum and a minimum: the lowest level the table gives and one far
        // above any real level.
        float loudestGap = kLevelFloorDb, quietestMusic = 1000;
        for (std::size_t i = 0; i < levels.Size(); ++i) {
            EXPECT_EQ(levels.StartMs(i), sourceFrames[i].Start) << i;
            EXPECT_TRUE(levels.Known(i)) << i;
            if (c.places) {
                EXPECT_EQ(frames.Places.Offset(i),
                          static_cast<std::int64_t>(sourceFrames[i].Offset));
                EXPECT_EQ(frames.Places.Length(i), sourceFrames[i].Length);
            }
            const std::int64_t t = levels.StartMs(i);
            // The first second is left out on both sides. Frames between the shrunken and the
            // widened gaps count for neither.
            if (t >= 1000 && inGap(t, -100)) loudestGap = std::max(loudestGap, levels.LevelDb(i));
            if (t >= 1000 && !inGap(t, 500))
                quietestMusic = std::min(quietestMusic, levels.LevelDb(i));
        }
        // Also true for LATM, whose frames are written out as ADTS.
        EXPECT_EQ(frames.Places.Adts, c.source == files.Aac);
        // In dB, so at least 30 dB lie between the loudest frame of a gap and the quietest frame
        // of the music.
        EXPECT_LT(loudestGap + 30, quietestMusic);

        // The pass over the frames alone, without the RDS, learns the same.
        TScanFrames alone;
        ASSERT_TRUE(ScanFrames(c.path, c.pid, alone));
        ASSERT_EQ(alone.Levels.Size(), levels.Size());
        EXPECT_EQ(alone.Levels.EndMs(), levels.EndMs());
        EXPECT_EQ(alone.Places.Complete(), c.places);
        for (std::size_t i = 0; i < levels.Size(); ++i) {
            EXPECT_EQ(alone.Levels.StartMs(i), levels.StartMs(i));
            // Compared exactly: both passes must do the same arithmetic on the same bytes, not
            // merely come close.
            EXPECT_EQ(alone.Levels.Energy(i), levels.Energy(i));
            if (c.places) {
                EXPECT_EQ(alone.Places.Offset(i), frames.Places.Offset(i));
            }
        }
    }
}

TEST_F(TitleCutTest, CutsWherePlanCutsPutsTheCuts) {
    // The cut after a scan (from its level table and frame places) and the cut that walks and
    // measures the recording itself give the same files, cut where PlanCuts says; an edge placed
    // by hand stays where it is.
    const TSongFiles files = WriteSongFiles(dir);
    const struct {
        const char* what;
        std::string path;
        std::uint16_t pid;
        bool fixed; // the second song's start placed by hand at its RT+ time
    } cases[] = {
        {"MPEG audio", files.Mp2, 0, false},
        {"MPEG audio, a start placed by hand", files.Mp2, 0, true},
        {"ADTS", files.Aac, 0, false},
        {"MPEG audio in a transport stream", files.Ts, 258, true},
        {"LATM in a transport stream", files.Ts, 259, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TScanFrames frames;
        TRecordList records;
        TTitleList titles = FindTitles(records, ScanFrames(c.path, c.pid, frames, records));
        ASSERT_EQ(titles.size(), 3u);
        titles[1].StartFixed = c.fixed;
        // Planned here from the scan's own table, as the standard that both cuts are held to.
        const std::vector<TCutPoint> points = PlanCuts(titles, 10000, frames.Levels);

        // Both folders are emptied for each case, since names already taken would turn into
        // numbered ones.
        fs::remove_all(dir / "out");
        fs::remove_all(dir / "walked");
        TCutOptions options = Options((dir / "out").string(), c.pid, 10000);
        // With this the cut can use what the scan measured. The second cut goes without it and has
        // to find frames and levels by itself.
        options.Frames = &frames;
        TCutReport report;
        CutTitles(c.path, titles, options, report);
        ASSERT_EQ(report.Written.size(), 3u);
        TCutReport walked;
        CutTitles(c.path, titles, Options((dir / "walked").string(), c.pid, 10000), walked);
        ASSERT_EQ(walked.Written.size(), 3u);

        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(report.Written[i]);
            const TTitle cut = CutTitle(titles[i], points);
            const std::string file = ReadFile(report.Written[i]);
            // Whole files, tags included: both cuts come from the same recording, so even the
            // comment must agree.
            EXPECT_EQ(file, ReadFile(walked.Written[i]));
            // The file holds the frames that start in [cut.Start, cut.End).
            const TLevelTable& levels = frames.Levels;
            // FirstFrom gives the first frame that starts at or after a time. Used for both edges
            // it makes the range half open, so a frame starting exactly at cut.End belongs to the
            // next title.
            const std::size_t first = levels.FirstFrom(cut.Start), end = levels.FirstFrom(cut.End);
            // Looked for in the raw file: the comment carries the start of the first frame
            // written, which may be later than cut.Start.
            EXPECT_NE(file.find(" ab " + TitleTimeText(levels.StartMs(first))), std::string::npos);
            const std::string body = file.substr(TagSize(file));
            EXPECT_EQ(SourceFrames(body).size(), end - first);
            // Only the second song's start changes between the cases. Free, it has to move from
            // its RT+ time; placed by hand, it must stay there to the ms.
            if (i == 1) {
                if (c.fixed) {
                    EXPECT_EQ(cut.Start, titles[1].Start);
                } else {
                    EXPECT_NE(cut.Start, titles[1].Start);
                }
            }
        }
    }
}
