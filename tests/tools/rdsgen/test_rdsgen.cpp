// The test-recording generator checked on its own output: MPEG frame layout, the ancillary tail,
// UECP framing and stuffing, reported play times, transport stream structure and fault injection.
// The reader below is deliberately minimal and separate from the project's decoder.
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace rg = quillon::rdsgen;
using Bytes = std::vector<std::uint8_t>;

namespace {

// One audio frame as the reader sees it: parseHeader fills all but offset, which walkFrames sets.
// Length is in bytes including the header, bitrate in kbit/s and sampleRate in Hz; mode is the
// two-bit channel mode, where 3 means mono.
struct Frame {
    std::size_t offset = 0;
    int length = 0;
    int bitrate = 0;
    int sampleRate = 0;
    int mode = 0;
};

// Decodes the four header bytes at p, so the caller must make sure that four bytes are there. On
// false, f may already hold a new bitrate and sample rate, so its contents must not be used.
bool parseHeader(const std::uint8_t* p, Frame& f) {
    // Indexed by the upper half of the third header byte. The zeros at both ends stand for codes
    // that give no usable rate, and they make the header count as bad below.
    static const int rates[16] = {0,   32,  48,  56,  64,  80,  96,  112,
                                  128, 160, 192, 224, 256, 320, 384, 0};
    static const int freqs[4] = {44100, 48000, 32000, 0};
    // The mask drops the lowest bit, which tells whether a header checksum follows, so both 0xFC
    // and 0xFD pass as the second byte.
    if (p[0] != 0xFF || (p[1] & 0xFE) != 0xFC) return false; // MPEG-1 Layer II
    f.bitrate = rates[p[2] >> 4];
    f.sampleRate = freqs[(p[2] >> 2) & 3];
    if (!f.bitrate || !f.sampleRate) return false;
    // Integer division, with the padding bit adding one byte: 192 kbit/s at 48000 Hz gives exactly
    // 576, while 128 kbit/s at 44100 Hz gives 417.96, cut to 417, or 418 with padding.
    f.length = 144000 * f.bitrate / f.sampleRate + ((p[2] >> 1) & 1);
    f.mode = p[3] >> 6;
    return true;
}

// Consecutive valid frames from `start`, stopping at the first bad header or the end.
std::vector<Frame> walkFrames(const Bytes& data, std::size_t start = 0) {
    std::vector<Frame> frames;
    Frame f;
    for (std::size_t pos = start; pos + 4 <= data.size() && parseHeader(&data[pos], f);) {
        f.offset = pos;
        // A header whose frame would run past the end is not recorded. Each frame returned
        // therefore lies wholly inside data, which lets readRds index backwards from its last byte
        // without a check of its own.
        if (pos + static_cast<std::size_t>(f.length) > data.size()) break;
        frames.push_back(f);
        pos += static_cast<std::size_t>(f.length);
    }
    return frames;
}

// A message as read back: kind code, its bytes, and the frame index and play time of its end.
struct ReadMessage {
    // The element with stuffing undone, from its code byte to its last data byte, without the UECP
    // head and CRC around it.
    Bytes bytes;
    std::int64_t frame = 0;
    std::int64_t timeMs = 0;
};

// What readRds gathers: the messages in the order they complete, and figures on how their bytes
// were spread over the audio frames.
struct ReadBack {
    std::vector<ReadMessage> messages;
    int maxBytesPerFrame = 0;
    int uecpFramesSpanning = 0; // UECP frames spread over more than one audio frame
    bool splitPair = false;     // a frame ended on a stuffing escape
};

// Reads the RDS tails of the frames, undoes the stuffing, reassembles UECP frames, checks their
// CRC and splits them into message elements (RadioText and ODA only, as generated here).
ReadBack readRds(const Bytes& data, const std::vector<Frame>& frames) {
    ReadBack out;
    // The UECP buffer, the open flag and the start frame live outside the frame loop, because a
    // UECP frame may begin in one audio frame and end several frames later.
    Bytes uecp;
    bool open = false;
    std::int64_t startFrame = 0, timeMs = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uint8_t* f = &data[frames[i].offset];
        const int len = frames[i].length;
        // The frame's own duration is added before its tail is read, so a message gets the time at
        // which the frame completing it has ended. A frame of 576 bytes at 192 kbit/s adds 24 ms;
        // the fraction is cut for each frame separately.
        timeMs += len * 8 / frames[i].bitrate;
        // A frame without the marker carries no RDS tail but still counts as play time, so this
        // test must come after the addition above.
        if (f[len - 1] != 0xFD) continue;
        const int n = f[len - 2];
        out.maxBytesPerFrame = std::max(out.maxBytesPerFrame, n);
        for (int k = 0; k < n; ++k) {
            // The tail is stored backwards: marker last, count before it, then the first RDS byte
            // at len - 3, the second at len - 4 and so on.
            std::uint8_t c = f[len - 3 - k];
            // Stuffing keeps 0xFE out of the data, so it can only be a start byte here. It also
            // discards an unfinished UECP frame, which lets the reader recover after lost data.
            if (c == 0xFE) {
                uecp.clear();
                open = true;
                startFrame = static_cast<std::int64_t>(i);
                continue;
            }
            // Bytes between a stop byte and the next start byte belong to no UECP frame.
            if (!open) continue;
            if (c == 0xFD) {
                // The second half of the pair would be in the next audio frame. The flag records
                // this, and the tests demand that the generator keeps such pairs together.
                if (k + 1 >= n) {
                    out.splitPair = true;
                    continue;
                }
                // The pre-increment also consumes the second byte of the pair: FD 00, FD 01 and FD
                // 02 become FD, FE and FF. The result goes straight to the buffer and is not
                // looked at again as a start or stop byte.
                c = static_cast<std::uint8_t>(0xFD + f[len - 3 - ++k]);
            } else if (c == 0xFF) {
                open = false;
                if (static_cast<std::int64_t>(i) > startFrame) ++out.uecpFramesSpanning;
                // Four head bytes (two of address, one sequence, one length) and two CRC bytes are
                // the least a UECP frame can have.
                EXPECT_GE(uecp.size(), 6u);
                // The CRC covers the unstuffed bytes from the address to the last message byte and
                // is stored high byte first.
                const std::uint16_t crc = rg::UecpCrc(uecp.data(), uecp.size() - 2);
                EXPECT_EQ(crc, uecp[uecp.size() - 2] * 256 + uecp[uecp.size() - 1]);
                EXPECT_EQ(uecp[3], uecp.size() - 6); // message field length
                // Starts behind the four head bytes and stops in front of the two CRC bytes. One
                // UECP frame can hold several elements, such as a RadioText with its RT+ message.
                for (std::size_t m = 4; m + 2 < uecp.size();) {
                    // RadioText keeps its length in the fourth byte, the ODA element in its
                    // second. Either way four bytes are not counted: 0A 00 00 03 01 'H' 'i' has 3
                    // + 4 = 7 bytes, and an RT+ element with length 6 has 10.
                    const std::size_t size = uecp[m] == 0x0A ? uecp[m + 3] + 4u : uecp[m + 1] + 4u;
                    out.messages.push_back({Bytes(uecp.begin() + static_cast<long>(m),
                                                  uecp.begin() + static_cast<long>(m + size)),
                                            static_cast<std::int64_t>(i), timeMs});
                    m += size;
                }
                continue;
            }
            uecp.push_back(c);
        }
    }
    return out;
}

// The audio elementary stream of one PID, from the payload of its PES packets.
Bytes demux(const Bytes& ts, std::uint16_t pid) {
    Bytes es;
    // Audio bytes that the current PES packet still owes. It starts at zero, so payload ahead of
    // the first PES header contributes nothing, and it keeps bytes behind the end of a PES packet
    // out of the result.
    long remaining = 0;
    for (std::size_t pos = 0; pos + 188 <= ts.size(); pos += 188) {
        const std::uint8_t* p = &ts[pos];
        if (((p[1] & 0x1F) << 8 | p[2]) != pid) continue;
        // Without an adaptation field the payload starts right after the 4-byte header; with one,
        // its length byte and its contents are skipped too.
        std::size_t o = (p[3] & 0x20) ? 5u + p[4] : 4u;
        if (p[1] & 0x40) {
            // The PES length counts everything after the length field: three fixed bytes, the
            // optional header data, then audio. A length of 584 with 5 bytes of header data leaves
            // 576, one whole frame at 192 kbit/s and 48 kHz.
            remaining = (p[o + 4] << 8 | p[o + 5]) - 3 - p[o + 8];
            o += 9u + p[o + 8];
        }
        const long n = std::min<long>(static_cast<long>(188 - o), remaining);
        es.insert(es.end(), p + o, p + o + n);
        remaining -= n;
    }
    return es;
}

// Takes just the events from the script; its end time and silences are not passed on, so the tests
// give the length in the call that makes the recording.
rg::TProgram program(std::string_view script, rg::TAudioOptions audio = {}) {
    rg::TProgram p;
    p.Events = rg::ParseScript(script).Events;
    p.Audio = audio;
    return p;
}

// Shared by most of the generator tests, and its order matters to them. It mixes tags found by
// their text with tags given as markers, has one padded RadioText, a dash without an RDS code, and
// a raw message whose last three bytes need stuffing. The repeated line is listed first but is
// first sent at 4 s.
const char* const kSongs = R"(
every 00:04 rt Radio Isartal - die Welle fürs Oberland
00:00 rt Queen - Bohemian Rhapsody
00:00 rtplus title="Bohemian Rhapsody" artist="Queen"
00:02.5 rt Nachrichten: Unwetter über Bayern – Straßen gesperrt
00:06 rt[pad] Zoë Brückner - Grüße aus Tölz
00:06 rtplus ItemArtist 0 11 ItemTitle 15 13
00:07 msg 0A 00 00 04 00 FD FE FF
)";

using quillon::test::HaveFfmpeg;
using quillon::test::RunCommand;

// The process id keeps test processes that run side by side apart. Within one process the same
// name gives the same path, so each file needs its own name, and the test that writes it must
// remove it.
std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("rdsgen_test_" + std::to_string(::getpid()) + "_" + name);
}

} // namespace

TEST(RdsGenText, ConvertsUtf8ToRdsCodesAndBack) {
    // Several bytes of UTF-8 become one RDS byte, which matters because RT+ markers count RDS
    // characters and not UTF-8 bytes.
    EXPECT_EQ(rg::RdsFromUtf8("äöüÄÖÜßé€°"), "\x91\x97\x99\xD1\xD7\xD9\x8D\x82\xA9\xBB");
    // Each character without a code becomes a single '?', even if it takes three bytes in UTF-8,
    // so the positions of the characters after it still hold.
    EXPECT_EQ(rg::RdsFromUtf8("a–b ¡ 中"), "a?b ? ?"); // no RDS code for these
    EXPECT_EQ(rg::RdsFromUtf8("Hallo\t!"), "Hallo\t!");
    // Every Windows-1252 character that some RDS code shows comes back through that code.
    for (int code = 0x80; code <= 0xFF; ++code) {
        // The round trip compares the characters shown and not the codes, since two RDS codes may
        // show the same Windows-1252 character and the way back can return just one of them.
        const char shown = rg::Cp1252FromRds(static_cast<std::uint8_t>(code));
        const std::string utf8 = rg::Utf8FromCp1252(std::string(1, shown));
        EXPECT_EQ(rg::Cp1252FromRds(static_cast<std::uint8_t>(rg::RdsFromUtf8(utf8)[0])), shown)
            << std::hex << code;
    }
    // The 'e' is written as \x65 because a plain e after \xDF would be read as one more hex digit
    // of that escape.
    EXPECT_EQ(rg::Cp1252FromUtf8("Grüße €"), "Gr\xFC\xDF\x65 \x80");
    EXPECT_EQ(rg::Utf8FromCp1252("Gr\xFC\xDF\x65 \x80"), "Grüße €");
}

TEST(RdsGenText, ReceivedRadioTextFollowsTheReceiverRules) {
    // In order: outer spaces go and inner runs shrink to one; a carriage return ends the text;
    // 0x1F vanishes and joins its neighbours while a tab shows as a space; RDS codes turn into
    // Windows-1252; a text of blanks becomes empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Hello   World  ", "Hello World"}, {"Hello\rWorld", "Hello"},
        {"Hel\x1Flo\x09You", "Hello You"},    {"\x91\x97\x99", "\xE4\xF6\xFC"},
        {std::string(64, ' '), ""},
    };
    for (const auto& [rds, shown] : cases) EXPECT_EQ(rg::ReceivedRadioText(rds), shown) << rds;
}

TEST(RdsGenText, ContentTypeNames) {
    // Names are accepted with or without the rtp prefix, in any of the letter cases tried here, as
    // a short form such as "artist", or as a number.
    EXPECT_EQ(rg::ContentTypeCode("ItemTitle"), 1);
    EXPECT_EQ(rg::ContentTypeCode("rtpItemArtist"), 4);
    EXPECT_EQ(rg::ContentTypeCode("artist"), 4);
    EXPECT_EQ(rg::ContentTypeCode("infonews"), 12);
    // The content type is a six-bit field, so 63 is the highest number. 64 gives the same -1 as an
    // unknown name.
    EXPECT_EQ(rg::ContentTypeCode("63"), 63);
    EXPECT_EQ(rg::ContentTypeCode("64"), -1);
    EXPECT_EQ(rg::ContentTypeCode("Songtitle"), -1);
    EXPECT_EQ(rg::ContentTypeName(30), "ProgrmNow");
    EXPECT_EQ(rg::ContentTypeName(53), "empty3");
}

TEST(RdsGenUecp, RtPlusBitLayout) {
    // A tag lists type, start and length marker, and the marker is the length minus one: 4 stands
    // for five characters.
    const rg::TRtPlusTag title{1, 0, 4, {}}, artist{4, 8, 5, {}};
    // Toggle, running and the top three type bits give 0x18. The rest of type 1 gives 0x20, length
    // 4 shifted by one gives 0x08, type 4 with the top of start 8 gives 0x21, and length 5 gives
    // 0x05.
    EXPECT_EQ(rg::RtPlusData(title, artist, 1, 1), (Bytes{0x18, 0x20, 0x08, 0x21, 0x05}));
    EXPECT_EQ(rg::RtPlusMessage(title, artist, 1, 1),
              (Bytes{0x46, 0x06, 0x4B, 0xD7, 0x00, 0x18, 0x20, 0x08, 0x21, 0x05}));
    // All fields at their maximum fill all 37 bits and nothing else.
    const rg::TRtPlusTag full1{63, 63, 63, {}}, full2{63, 63, 31, {}};
    // The second length has five bits, hence 31 where the first tag has 63. The upper three bits
    // of the first byte are not part of the tags or flags and must stay zero, which makes it 0x1F.
    EXPECT_EQ(rg::RtPlusData(full1, full2, 1, 1), (Bytes{0x1F, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(RdsGenUecp, FrameIsStuffedAndCarriesTheCrc) {
    const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(rg::UecpCrc(check, sizeof check), 0xD64E); // CRC-16 CCITT, inverted

    const Bytes rt = rg::RadioTextMessage("Hi", 1);
    // The length 3 counts the byte after it and the two characters.
    EXPECT_EQ(rt, (Bytes{0x0A, 0x00, 0x00, 0x03, 0x01, 'H', 'i'}));

    const Bytes message = {0x0A, 0x00, 0x00, 0x04, 0x00, 0xFD, 0xFE, 0xFF};
    // The sequence 0xFE and address 0x00FF are chosen so that stuffing is needed in the head as
    // well as in the message.
    const Bytes frame = rg::UecpFrame(message, 0xFE, 0x00FF);
    // The expected frame is built in the order a sender must keep: head and message, CRC over
    // these plain bytes, and stuffing last, over the CRC too. A CRC taken over stuffed bytes would
    // not match.
    Bytes body = {0x00, 0xFF, 0xFE, 0x08};
    for (std::uint8_t b : message) body.push_back(b);
    const std::uint16_t crc = rg::UecpCrc(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    Bytes expected = {0xFE};
    for (std::uint8_t b : body) {
        if (b >= 0xFD)
            expected.insert(expected.end(), {0xFD, static_cast<std::uint8_t>(b - 0xFD)});
        else
            expected.push_back(b);
    }
    expected.push_back(0xFF);
    EXPECT_EQ(frame, expected);
    // Start byte, address 00 FF with its FF sent as FD 02, sequence FE sent as FD 01, then length
    // 8, which counts the message before stuffing.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 7),
              (Bytes{0xFE, 0x00, 0xFD, 0x02, 0xFD, 0x01, 0x08}));
    // The length field is one byte, so 255 message bytes are the limit and 256 must be refused,
    // not wrapped to 0.
    EXPECT_THROW(rg::UecpFrame(Bytes(256, 0x20), 0), std::invalid_argument);
}

TEST(RdsGenUecp, AncillaryTailIsStoredBackwards) {
    // The filler value shows that the bytes in front of the tail are left as they were.
    Bytes frame(16, 0xAA);
    rg::WriteAncillaryTail(frame.data(), frame.size(), {0xFE, 0x01, 0x02});
    EXPECT_EQ(Bytes(frame.end() - 6, frame.end()), (Bytes{0xAA, 0x02, 0x01, 0xFE, 0x03, 0xFD}));
}

TEST(RdsGenScript, ParsesEveryKindOfLine) {
    const rg::TScript s =
        rg::ParseScript("# comment\n"
                        "end 03:00\n"
                        "00:05 rt Queen - Bohemian Rhapsody\n"
                        "1:02:03.5 rt[pad,cr,ab=1,dsn=2,psn=3] \"  Hi \\x1F\\\\ # \"\n"
                        "00:05 rtplus ItemTitle 8 16 artist 0 4 toggle=1 running=0 aid=4bd8\n"
                        "every 00:30 from 00:10 until 02:00 rtplus title=\"Bohemian Rhapsody\"\n"
                        "7 msg 0A 00 00 01 00\n"
                        "7 rds FE0102 FF\n");
    EXPECT_EQ(s.EndMs, 180000);
    // The comment line and the end line set no event, so eight lines give six.
    ASSERT_EQ(s.Events.size(), 6u);
    EXPECT_EQ(s.Events[0].Text, "Queen - Bohemian Rhapsody");
    EXPECT_EQ(s.Events[0].TimeMs, 5000);
    const rg::TEvent& rt = s.Events[1];
    // One hour, two minutes and 3.5 seconds: 3600000 + 120000 + 3500.
    EXPECT_EQ(rt.TimeMs, 3723500);
    // Quotes keep the outer spaces and let '#' stand as text; \x1F and the doubled backslash are
    // turned into single characters.
    EXPECT_EQ(rt.Text, "  Hi \x1F\\ # ");
    EXPECT_TRUE(rt.Pad && rt.Cr);
    EXPECT_EQ(rt.AbFlag, 1);
    EXPECT_EQ(rt.Dsn, 2);
    EXPECT_EQ(rt.Psn, 3);
    const rg::TEvent& plus = s.Events[2];
    EXPECT_EQ(plus.Tag1.Type, 1);
    EXPECT_EQ(plus.Tag1.Start, 8);
    EXPECT_EQ(plus.Tag1.LengthMarker, 16);
    EXPECT_EQ(plus.Tag2.Type, 4);
    EXPECT_EQ(plus.ItemToggle, 1);
    EXPECT_EQ(plus.ItemRunning, 0);
    EXPECT_EQ(plus.AppId, 0x4BD8);
    const rg::TEvent& every = s.Events[3];
    EXPECT_EQ(every.TimeMs, 10000);
    EXPECT_EQ(every.EveryMs, 30000);
    EXPECT_EQ(every.UntilMs, 120000);
    // A tag given by its text keeps that text at this stage. Its start and length can be set only
    // when the message is sent, from the RadioText then on air.
    EXPECT_EQ(every.Tag1.Find, "Bohemian Rhapsody");
    EXPECT_EQ(s.Events[4].Bytes, (Bytes{0x0A, 0, 0, 1, 0}));
    EXPECT_EQ(s.Events[5].Kind, rg::TEventKind::RdsBytes);
    // Hex digits may be run together or spaced; FE0102 FF gives four bytes.
    EXPECT_EQ(s.Events[5].Bytes, (Bytes{0xFE, 0x01, 0x02, 0xFF}));
}

TEST(RdsGenScript, ReportsTheLineOfAnError) {
    // The fifth case fails because 32 does not fit the five-bit length of the second tag, though
    // the first tag could hold it.
    const std::vector<std::string> bad = {
        "00:05 rtx Hello",
        "5:xx rt Hello",
        "00:05 rt[bold] Hello",
        "00:05 rtplus Songtitle 1 2",
        "00:05 rtplus ItemTitle 1 2 ItemArtist 0 32",
        "00:05 msg 0G",
        "every 0 rt x",
        "00:05 rtplus title=\"open",
    };
    for (const std::string& line : bad) {
        try {
            // The comment line in front puts the bad line second, so the test also shows that
            // comment lines count in the reported number.
            rg::ParseScript("# first\n" + line + "\n");
            ADD_FAILURE() << line;
        } catch (const rg::TScriptError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("line 2:", 0), 0u) << e.what();
        }
    }
}

TEST(RdsGenMp2, FramesAreLayerTwoWithTheExpectedLengths) {
    struct Case {
        int rate, bitrate;
        bool mono;
        int minLength, maxLength;
    };
    // The length limits follow from 144000 * kbit/s / Hz: 576 and 288 come out whole, while 417.96
    // has to alternate between 417 and 418.
    for (const Case c : {Case{48000, 192, false, 576, 576}, Case{44100, 128, false, 417, 418},
                         Case{32000, 64, true, 288, 288}}) {
        rg::TAudioOptions audio;
        audio.SampleRate = c.rate;
        audio.BitrateKbps = c.bitrate;
        audio.Mono = c.mono;
        const rg::TResult r = rg::MakeMp2(program("", audio), {10000, 0});
        const auto frames = walkFrames(r.Data);
        ASSERT_FALSE(frames.empty());
        std::size_t bytes = 0;
        std::int64_t timeMs = 0;
        for (const Frame& f : frames) {
            EXPECT_GE(f.length, c.minLength);
            EXPECT_LE(f.length, c.maxLength);
            EXPECT_EQ(f.sampleRate, c.rate);
            EXPECT_EQ(f.mode == 3, c.mono);
            EXPECT_EQ(r.Data[f.offset + static_cast<std::size_t>(f.length) - 1], 0xFD);
            EXPECT_EQ(r.Data[f.offset + static_cast<std::size_t>(f.length) - 2], 0); // idle
            bytes += static_cast<std::size_t>(f.length);
            timeMs += f.length * 8 / f.bitrate;
        }
        EXPECT_EQ(bytes, r.Data.size()); // nothing but whole frames
        // The length asked for is a minimum: 416 frames of 24 ms make only 9984 ms, so it takes
        // 417 and 10008 ms to cover ten seconds.
        EXPECT_GE(timeMs, 10000);
        EXPECT_EQ(r.Programs[0].PlayTimeMs, timeMs);
        // The average frame matches the bit rate (44.1 kHz mixes padded frames in).
        const double perFrame = 144000.0 * c.bitrate / c.rate;
        // Without padded frames the average at 44.1 kHz would be 417 against 417.96, outside the
        // tolerance.
        EXPECT_NEAR(static_cast<double>(bytes) / static_cast<double>(frames.size()), perFrame, 0.6);
    }
}

TEST(RdsGenMp2, MessagesReadBackWithTheReportedFramesAndTimes) {
    // The smaller the tail, the more audio frames one UECP frame needs, and the more often a
    // stuffing pair meets the edge of a tail. At 44.1 kHz the changing frame length also moves the
    // tail.
    for (const int rdsBytes : {4, 8, 16}) {
        for (const int rate : {48000, 44100}) {
            rg::TAudioOptions audio;
            audio.RdsBytesPerFrame = rdsBytes;
            audio.SampleRate = rate;
            const rg::TResult r = rg::MakeMp2(program(kSongs, audio), {12000, 0});
            const auto frames = walkFrames(r.Data);
            const ReadBack back = readRds(r.Data, frames);
            SCOPED_TRACE("rds bytes " + std::to_string(rdsBytes) + " rate " + std::to_string(rate));
            EXPECT_FALSE(back.splitPair);
            EXPECT_LE(back.maxBytesPerFrame, rdsBytes);
            // The first UECP frame holds a 25-character RadioText and an RT+ message, so it cannot
            // fit even the largest tail tried here.
            EXPECT_GT(back.uecpFramesSpanning, 0);
            // Must stop the test on a mismatch, since the loop below uses one index for both
            // lists.
            ASSERT_EQ(back.messages.size(), r.Messages.size());
            for (std::size_t i = 0; i < r.Messages.size(); ++i) {
                const rg::TSentMessage& sent = r.Messages[i];
                EXPECT_EQ(back.messages[i].bytes, sent.Bytes) << i;
                EXPECT_EQ(back.messages[i].frame, sent.Frame) << i;
                EXPECT_EQ(back.messages[i].timeMs, sent.TimeMs) << i;
                // The reported offset is the end of the whole audio frame that carries the last
                // byte of the message, because a reader has the tail only when that frame is
                // complete.
                EXPECT_EQ(frames[static_cast<std::size_t>(sent.Frame)].offset +
                              static_cast<std::size_t>(
                                  frames[static_cast<std::size_t>(sent.Frame)].length),
                          sent.EndOffset);
                EXPECT_GE(sent.TimeMs, sent.QueuedMs);
            }
        }
    }
}

TEST(RdsGenMp2, ReportsWhatAReceiverShows) {
    const rg::TResult r = rg::MakeMp2(program(kSongs), {12000, 0});
    std::vector<std::string> lines;
    for (const auto& m : r.Messages) {
        std::string line =
            rg::KindName(m) + " " + rg::StatusName(m.Status) + " " + rg::Utf8FromCp1252(m.Text);
        // RT+ messages have no text of their own here, so the two tag texts take its place, in the
        // order they were sent: title first for Queen, artist first for Zoë Brückner.
        if (m.Kind == rg::TEventKind::RtPlus)
            line += rg::Utf8FromCp1252(m.Tag1Text) + "|" + rg::Utf8FromCp1252(m.Tag2Text);
        lines.push_back(line);
    }
    // The list is in sending order, not script order. The repeated line appears at 4 and 8 s and
    // not at 12 s, where the recording ends; the raw message is sent but not interpreted, hence
    // "unchecked" and no text.
    const std::vector<std::string> expected = {
        "rt ok Queen - Bohemian Rhapsody",
        "rtplus ok Bohemian Rhapsody|Queen",
        "rt ok Nachrichten: Unwetter über Bayern ? Straßen gesperrt",
        "rt ok Radio Isartal - die Welle fürs Oberland",
        "rt ok Zoë Brückner - Grüße aus Tölz",
        "rtplus ok Zoë Brückner|Grüße aus Tölz",
        "msg unchecked ",
        "rt ok Radio Isartal - die Welle fürs Oberland",
    };
    EXPECT_EQ(lines, expected);
    // The padded RadioText goes out with 64 characters; the first RT+ resolves its markers.
    EXPECT_EQ(r.Messages[4].Bytes[3], 65);
    // "Queen - " takes positions 0 to 7, so the title starts at 8. Its 17 characters give marker
    // 16, and the five of "Queen" give 4.
    EXPECT_EQ(r.Messages[1].Tag1.Start, 8);
    EXPECT_EQ(r.Messages[1].Tag1.LengthMarker, 16);
    EXPECT_EQ(r.Messages[1].Tag2.LengthMarker, 4);
    // Same time, same UECP frame: RadioText and RT+ complete together.
    EXPECT_EQ(r.Messages[0].Frame, r.Messages[1].Frame);
    const std::string manifest = rg::ManifestText(r);
    // The search starts at a tab in the middle of the row, so the columns before the kind are not
    // checked here.
    EXPECT_NE(
        manifest.find("\trtplus\tok\t0\t" + std::to_string(r.Messages[1].Frame) + "\t" +
                      std::to_string(r.Messages[1].EndOffset) +
                      "\tItemTitle\t8\t16\tItemArtist\t0\t4\t0\t1\tBohemian Rhapsody\tQueen\n"),
        std::string::npos)
        << manifest;
}

TEST(RdsGenMp2, ReceiverRulesForRtPlusAndRepeats) {
    // Start 60 with marker 3 covers 60 to 63 and is valid, but it lies behind the 11 characters of
    // the text and so comes out empty; start 61 would reach 64. The last tags start at 2 and 9
    // because the extra spaces count as sent.
    const rg::TResult r = rg::MakeMp2(program(R"(
00:00 rtplus ItemTitle 0 3 ItemArtist 5 3
00:01 rt Hello World
00:01 rtplus ItemTitle 0 4 Nothing 0 0
00:02 rtplus ItemTitle 60 3 ItemArtist 6 4
00:03 rtplus ItemTitle 61 3 ItemArtist 6 4
00:04 rtplus ItemTitle 0 4 aid=1234
every 1 from 5 until 8 rt Hello World
00:09 rt "  Hello  World"
00:09 rtplus ItemTitle 2 4 ItemArtist 9 4
)"),
                                      {10000, 0});
    // Before any RadioText: ignored. Markers 0 0 are a dummy tag with an empty text. A tag
    // ending past character 63 drops the message. Tags are cut from the characters as sent.
    std::vector<std::string> seen;
    for (const auto& m : r.Messages)
        seen.push_back(rg::KindName(m) + ":" + rg::StatusName(m.Status) + ":" + m.Tag1Text + ":" +
                       m.Tag2Text);
    // The message with another application id is reported as "oda" and ignored, so it leaves the
    // RT+ state alone.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "rtplus:ignored::", "rt:ok::", "rtplus:ok:Hello:", "rtplus:ok::World",
                        "rtplus:ignored::", "oda:ignored::", "rt:ok::", "rt:ok::", "rt:ok::",
                        "rt:ok::", "rtplus:ok:Hello:World"}));
    // Repeats: queued at 5, 6 and 7 s.
    EXPECT_EQ(r.Messages[6].QueuedMs, 5000);
    // The end of a repeat is exclusive: "until 8" queues nothing at 8 s.
    EXPECT_EQ(r.Messages[8].QueuedMs, 7000);
    // A tag text that is absent from the current RadioText has no markers to send, so the
    // recording is refused.
    EXPECT_THROW(rg::MakeMp2(program("00:00 rt Hello\n00:01 rtplus title=\"World\"\n"), {3000, 0}),
                 std::runtime_error);
}

TEST(RdsGenMp2, FaultsShapeTheFile) {
    const rg::TProgram p = program(kSongs);
    // The fault-free recording is the baseline; the comparisons below rely on the generator giving
    // the same bytes for the same input.
    const rg::TResult clean = rg::MakeMp2(p, {12000, 0});

    rg::TFaults garbage;
    garbage.GarbageBytes = 700;
    const rg::TResult g = rg::MakeMp2(p, {12000, 0}, garbage);
    EXPECT_EQ(g.Data.size(), clean.Data.size() + 700);
    EXPECT_EQ(Bytes(g.Data.begin() + 700, g.Data.end()), clean.Data);
    // No 0xFF in the garbage means that a reader cannot find a false frame start in it.
    EXPECT_EQ(std::count(g.Data.begin(), g.Data.begin() + 700, 0xFF), 0);
    // Garbage shifts the byte offsets but is no audio, so the play times stay the same.
    EXPECT_EQ(g.Messages.front().TimeMs, clean.Messages.front().TimeMs);

    rg::TFaults corrupt;
    // Program 0, frame 2, counted from zero.
    corrupt.CorruptHeaders.push_back({0, 2});
    const rg::TResult c = rg::MakeMp2(p, {12000, 0}, corrupt);
    const auto frames = walkFrames(c.Data);
    ASSERT_EQ(frames.size(), 2u);            // the walk stops at the broken header
    EXPECT_EQ(c.Data[2 * 576 + 576 - 2], 0); // it carries no RDS
    EXPECT_EQ(c.Programs[0].PlayTimeMs, clean.Programs[0].PlayTimeMs - 24);
    for (std::size_t i = 0; i < c.Messages.size(); ++i) {
        // Frame n normally ends at (n + 1) * 24 ms. After the broken frame one duration is
        // missing, so a message in frame 5 completes at 120 ms and not 144.
        const bool later = c.Messages[i].Frame > 2;
        EXPECT_EQ(c.Messages[i].TimeMs, c.Messages[i].Frame * 24 + (later ? 0 : 24)) << i;
    }

    rg::TFaults cut;
    cut.TruncateMidFrame = {0, 300};
    const rg::TResult t = rg::MakeMp2(p, {12000, 0}, cut);
    // 300 whole frames and half of the next one.
    EXPECT_EQ(t.Data.size(), 300u * 576 + 288);
    EXPECT_EQ(t.Bytes, t.Data.size());
    for (const auto& m : t.Messages)
        EXPECT_EQ(m.Status == rg::TStatus::Lost, m.Frame >= 300) << m.Frame;
}

TEST(RdsGenTs, PacketsTablesAndPesCarryEachProgram) {
    rg::TProgram a = program(kSongs);
    a.Pid = 257;
    a.Name = "Radio Isartal";
    // Differs from the first program in sample rate, bit rate, channels and tail size, so state
    // mixed up between programs would show.
    rg::TProgram b = program(kSongs, {44100, 128, true});
    b.Pid = 258;
    b.Name = "Kanal Zwei";
    b.Audio.RdsBytesPerFrame = 4;
    b.StreamType = 0x04;
    rg::TProgram quiet;
    quiet.Pid = 300;
    quiet.Name = "Ohne RDS";
    quiet.Audio.Rds = false;
    rg::TTsOptions options;
    options.DataPid = 600;
    const rg::TResult r = rg::MakeTs({a, b, quiet}, {8000, 0}, options);

    ASSERT_EQ(r.Data.size() % 188, 0u);
    std::map<int, int> lastCc;
    std::map<int, int> pesStarts;
    for (std::size_t pos = 0; pos < r.Data.size(); pos += 188) {
        const std::uint8_t* p = &r.Data[pos];
        ASSERT_EQ(p[0], 0x47);
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        const int cc = p[3] & 0x0F;
        if (lastCc.count(pid)) {
            // The four-bit counter runs separately for each PID and goes from 15 back to 0. The
            // first packet of a PID just sets the starting value.
            EXPECT_EQ(cc, (lastCc[pid] + 1) & 0x0F) << pid;
        }
        lastCc[pid] = cc;
        const std::size_t o = (p[3] & 0x20) ? 5u + p[4] : 4u;
        ASSERT_LE(o, 188u);
        // Counts packets that begin a PES packet, recognised by the start flag and the 00 00 01
        // prefix, under a key made of PID and stream id.
        if ((p[1] & 0x40) && pid >= 32 && p[o] == 0 && p[o + 1] == 0 && p[o + 2] == 1)
            pesStarts[pid * 256 + p[o + 3]]++;
        if (pid == 0 && pos == 0) { // PAT first, naming three programs
            EXPECT_EQ(p[5], 0x00);
            // The section length counts five fixed bytes, four for each program and four of CRC:
            // 21 for three programs.
            EXPECT_EQ(((p[6] & 0x0F) << 8 | p[7]), 5 + 3 * 4 + 4);
        }
    }
    EXPECT_EQ(r.Data[1] & 0x1F, 0);
    // The audio stream ids count up from 0xC0 in program order, while the data PID uses 0xBD, the
    // id for private streams.
    EXPECT_GT(pesStarts[257 * 256 + 0xC0], 0);
    EXPECT_GT(pesStarts[258 * 256 + 0xC1], 0);
    EXPECT_GT(pesStarts[300 * 256 + 0xC2], 0);
    EXPECT_GT(pesStarts[600 * 256 + 0xBD], 0);

    for (const auto& prog : {a, b}) {
        const Bytes es = demux(r.Data, prog.Pid);
        const auto frames = walkFrames(es);
        std::size_t framed = 0;
        for (const Frame& f : frames) framed += static_cast<std::size_t>(f.length);
        EXPECT_EQ(framed, es.size()); // PES payloads hold whole frames and nothing else
        const ReadBack back = readRds(es, frames);
        std::vector<rg::TSentMessage> sent;
        // The result lists the messages of all programs together, but one program's stream can be
        // compared only with its own, in the same order.
        for (const auto& m : r.Messages)
            if (m.Pid == prog.Pid) sent.push_back(m);
        ASSERT_EQ(back.messages.size(), sent.size()) << prog.Pid;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(back.messages[i].bytes, sent[i].Bytes);
            EXPECT_EQ(back.messages[i].timeMs, sent[i].TimeMs);
            // The packet that completes the message ends at the reported offset.
            const std::size_t end = sent[i].EndOffset;
            // The offset is exclusive and refers to the transport stream, so the completing packet
            // starts 188 bytes before it.
            ASSERT_EQ(end % 188, 0u);
            const std::uint8_t* p = &r.Data[end - 188];
            EXPECT_EQ((p[1] & 0x1F) << 8 | p[2], prog.Pid);
        }
    }
    const Bytes quietEs = demux(r.Data, 300);
    const auto quietFrames = walkFrames(quietEs);
    ASSERT_FALSE(quietFrames.empty());
    // With RDS switched off the frame has no marker at all, unlike an idle tail, which has a count
    // of 0 and the marker.
    EXPECT_NE(quietEs[quietFrames[0].offset + static_cast<std::size_t>(quietFrames[0].length) - 1],
              0xFD);
}

TEST(RdsGenTs, DroppedAndRepeatedPacketsAreAccountedFor) {
    const rg::TProgram a = program(kSongs);
    const rg::TResult clean = rg::MakeTs({a}, {12000, 0});
    // Drop the packet that completes the first UECP frame (RadioText and RT+).
    std::int64_t index = 0;
    for (std::size_t pos = 0; pos + 188 < clean.Messages[0].EndOffset; pos += 188)
        if (((clean.Data[pos + 1] & 0x1F) << 8 | clean.Data[pos + 2]) == 257) ++index;
    rg::TFaults faults;
    faults.DropPackets.push_back({257, index});
    // Placed well behind the dropped packet, so that the two faults do not touch the same data.
    faults.RepeatPackets.push_back({257, index + 40});
    const rg::TResult r = rg::MakeTs({a}, {12000, 0}, {}, faults);
    EXPECT_EQ(r.Data.size(), clean.Data.size()); // one packet less, one more
    ASSERT_EQ(r.Messages.size(), clean.Messages.size());
    EXPECT_EQ(r.Messages[0].Status, rg::TStatus::Lost);
    // Both messages travel in one UECP frame, so one missing packet costs both.
    EXPECT_EQ(r.Messages[1].Status, rg::TStatus::Lost);
    EXPECT_EQ(r.Messages[2].Status, rg::TStatus::Ok);
    // The frames of that PES from the dropped packet on never reach a reader.
    const std::int64_t missing = clean.Programs[0].PlayTimeMs - r.Programs[0].PlayTimeMs;
    // A frame lasts 24 ms, so the loss is one or two frames, depending on where in the PES packet
    // the dropped packet lies.
    EXPECT_TRUE(missing == 24 || missing == 48) << missing;
    EXPECT_EQ(r.Messages.back().TimeMs, clean.Messages.back().TimeMs - missing);
}

TEST(RdsGenFiles, FfmpegDecodesTheRecordingsAndTheTailLeavesTheAudioAlone) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const auto mp2 = tempPath("a.mp2"), mp2Idle = tempPath("b.mp2"), ts = tempPath("c.ts");
    rg::WriteMp2(mp2.string(), program(kSongs), {8000, 0});
    // An empty script gives the same audio with idle tails, for the comparison of decoded sound
    // below.
    rg::WriteMp2(mp2Idle.string(), program(""), {8000, 0});
    rg::TProgram a = program(kSongs), b = program(kSongs, {44100, 96, true});
    a.Name = "Radio Isartal";
    b.Pid = 258;
    b.Name = "Kanal Zwei";
    rg::TTsOptions options;
    options.DataPid = 600;
    rg::WriteTs(ts.string(), {a, b}, {8000, 0}, options);

    int status = 0;
    for (const auto& file : {mp2, ts}) {
        // Error output is folded into the result, so an empty string means that the decoder had
        // nothing to complain about.
        const std::string errors = RunCommand(
            "ffmpeg -nostdin -v error -i '" + file.string() + "' -f null - 2>&1", status);
        EXPECT_EQ(status, 0) << errors;
        EXPECT_EQ(errors, "") << file;
    }
    // Different RDS content, identical decoded audio.
    const auto md5 = [&](const std::filesystem::path& f) {
        return RunCommand("ffmpeg -nostdin -v error -i '" + f.string() + "' -f md5 - 2>&1", status);
    };
    const std::string withRds = md5(mp2);
    // Checks the form of the first sum, since two equal error messages would otherwise pass as
    // equal audio.
    EXPECT_EQ(withRds.rfind("MD5=", 0), 0u) << withRds;
    EXPECT_EQ(withRds, md5(mp2Idle));

    std::ifstream companion(rg::CompanionPath(ts.string()), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(companion)), {});
    EXPECT_EQ(text, "[Channel0]\r\nName=Radio Isartal\r\nAudio=257=MPEG\r\n"
                    "[Channel1]\r\nName=Kanal Zwei\r\nAudio=258=MPEG\r\n");
    for (const auto& f : {mp2, mp2Idle, ts, std::filesystem::path(rg::CompanionPath(ts.string()))})
        std::filesystem::remove(f);
}

TEST(RdsGenFiles, AacRecordingsDecodeToTheSameSamplesWithAndWithoutTheirDses) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    rg::TAudioOptions aac;
    aac.Codec = rg::TCodec::Aac;
    aac.BitrateKbps = 96;
    // Copied from the settings above so that RDS is the sole difference; with another bit rate the
    // decoded samples could not be compared.
    rg::TAudioOptions plainAudio = aac;
    plainAudio.Rds = false;
    const auto plain = tempPath("plain.aac"), adts = tempPath("rds.aac");
    const rg::TResult result = rg::WriteAac(adts.string(), program(kSongs, aac), {6000, 0});
    rg::WriteAac(plain.string(), program("", plainAudio), {6000, 0});
    // 6 s at 48 kHz: 282 frames of 1024 samples; a message's time counts whole frames.
    EXPECT_EQ(result.Programs.at(0).Frames, 282);
    EXPECT_EQ(result.Programs.at(0).PlayTimeMs, 282 * 1024 * 1000 / 48000);
    // The time is worked out from the frame count and not added up frame by frame: three frames
    // give 64 ms, while three times a rounded 21 ms would give 63.
    for (const rg::TSentMessage& m : result.Messages)
        EXPECT_EQ(m.TimeMs, (m.Frame + 1) * 1024 * 1000 / 48000);

    // The same programme as ADTS and as LATM (both versions, the DSE first and one with a FIL
    // element behind it) in transport streams.
    std::vector<std::filesystem::path> streams;
    for (int variant = 0; variant < 3; ++variant) {
        rg::TProgram p = program(kSongs, aac);
        // 0x0F announces AAC in ADTS framing and 0x11 AAC in LATM.
        p.StreamType = variant == 0 ? 0x0F : 0x11;
        p.Audio.LatmVersion = variant == 2 ? 1 : 0;
        p.Audio.DseFirst = variant == 2;
        p.Audio.FillAfterDse = variant == 1;
        streams.push_back(tempPath("aac" + std::to_string(variant) + ".ts"));
        rg::TTsOptions options;
        // Without companion files, removing the streams themselves is enough to clean up.
        options.Companion = false;
        rg::WriteTs(streams.back().string(), {p}, {6000, 0}, options);
    }

    int status = 0;
    const auto md5 = [&](const std::filesystem::path& f) {
        return RunCommand("ffmpeg -nostdin -v error -i '" + f.string() + "' -f md5 - 2>&1", status);
    };
    const std::string reference = md5(plain);
    EXPECT_EQ(reference.rfind("MD5=", 0), 0u) << reference;
    EXPECT_EQ(md5(adts), reference);
    for (const auto& ts : streams) EXPECT_EQ(md5(ts), reference) << ts;
    for (const auto& f : streams) std::filesystem::remove(f);
    std::filesystem::remove(plain);
    std::filesystem::remove(adts);
}
