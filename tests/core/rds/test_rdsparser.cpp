// The whole decoder on UECP bytes: RadioText, RT+, byte stuffing, play time and malformed input.
#include "core/rds/RDSParser.h"

#include "tests/support/StreamBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillon;
using namespace quillon::test;

namespace {

struct Event {
    char kind; // 'T' RadioText, 'P' RT+
    std::string text;
    std::int64_t time;
    TRTPlus rtplus;
    bool operator==(const Event&) const = default;
};

// A parser that records every event it fires.
struct Recorder {
    TRDSParser parser;
    std::vector<Event> events;
    explicit Recorder(std::uint16_t pid = TRDSParser::kElementaryStreamPid) {
        parser.Pid = pid;
        parser.OnRadioText = [this](TRDSParser& p) {
            events.push_back({'T', p.RadioText(), p.PlayTime(), {}});
        };
        parser.OnRTPlus = [this](TRDSParser& p) {
            events.push_back({'P', {}, p.PlayTime(), p.RTPlus()});
        };
    }
    void Audio(const Bytes& b) { parser.InputAudio(b.data(), b.size()); }
    void Ts(const Bytes& b) {
        for (std::size_t i = 0; i + 188 <= b.size(); i += 188) parser.InputTSPacket(b.data() + i);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const Event& e : events)
            if (e.kind == 'T') t.push_back(e.text);
        return t;
    }
};

// Audio carrying the given messages in one UECP frame, then a closing frame.
Bytes AudioWith(const Bytes& messages) {
    Bytes a = FramesCarrying(Uecp(messages));
    Append(a, MpegFrame());
    return a;
}

} // namespace

TEST(RDSParser, DecodesRadioTextCharactersAndSpaces) {
    struct Case {
        std::string chars;
        std::string expected;
    } cases[] = {
        {"  Hello   World  ", "Hello World"},
        {"Hello\rWorld", "Hello"},
        {"Hel\x1Flo", "Hello"},
        {"A\tB", "A B"},
        {"Gr\x91\x8D"
         "e",
         "Gr\xE4\xDF"
         "e"},                                 // RDS ä ß -> Windows-1252
        {"\xD1rger \xFF\xFF x", "\xC4rger x"}, // Ä, and 0xFF is a space
        {std::string(64, 'x'), std::string(64, 'x')},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.Audio(AudioWith(RadioTextMessage(c.chars)));
        SCOPED_TRACE(c.chars);
        ASSERT_EQ(r.Texts(), std::vector<std::string>{c.expected});
    }
}

TEST(RDSParser, EmptyAndOverlongRadioText) {
    Recorder r;
    Bytes m = RadioTextMessage("");
    Append(m, RadioTextMessage(std::string(65, 'y')));
    Append(m, RadioTextMessage("after"));
    r.Audio(AudioWith(m));
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"", "after"}));
}

TEST(RDSParser, ByteStuffingGivesDataBytes) {
    // FD 01 is a data FE (no new frame), FD 02 a data FF (no frame end), FD 05 two bytes.
    Recorder r;
    const Bytes frame = {0xFE, 0x00, 0x00, 0x00, 0x09, 0x0A, 0x00, 0x00, 0x06, 0x00,
                         'a',  0xFD, 0x01, 0xFD, 0x02, 0xFD, 0x05, 0x12, 0x34, 0xFF};
    Bytes a = FramesCarrying(frame, 64);
    Append(a, MpegFrame());
    r.Audio(a);
    ASSERT_EQ(r.Texts().size(), 1u);
    // The RDS characters FE, FF, FD, 05 read as t, space, z, space.
    EXPECT_EQ(r.Texts()[0], "at z");
}

TEST(RDSParser, UecpFrameLengthLimit) {
    // 263 bytes with the stop byte are walked; one more byte discards the frame.
    auto frameOf = [](std::size_t total) {
        Bytes msg = RadioTextMessage("ok");
        Bytes f = {0xFE, 0x00, 0x00, 0x00, 0x00};
        Append(f, msg);
        while (f.size() < total - 3) f.push_back(0x00);
        f.push_back(0x12);
        f.push_back(0x34);
        f.push_back(0xFF);
        return f;
    };
    for (const auto& [total, found] : {std::pair{263u, true}, std::pair{264u, false}}) {
        Recorder r;
        Bytes a = FramesCarrying(frameOf(total), 100);
        Append(a, FramesCarrying(Uecp(RadioTextMessage("next")), 100));
        Append(a, MpegFrame());
        r.Audio(a);
        const std::vector<std::string> expected =
            found ? std::vector<std::string>{"ok", "next"} : std::vector<std::string>{"next"};
        EXPECT_EQ(r.Texts(), expected);
    }
}

TEST(RDSParser, MessageWalkSkipsKnownMessagesAndStopsAtUnknown) {
    Recorder r;
    Bytes m = {0x01, 0x00, 0x00, 0x12, 0x34};  // PI, fixed length 5
    Append(m, {0x0B, 0x00, 0x02, 0xAA, 0xBB}); // length byte at offset 2
    Append(m, RadioTextMessage("first"));
    Append(m, {0x36}); // unknown code
    Append(m, RadioTextMessage("never"));
    r.Audio(AudioWith(m));
    EXPECT_EQ(r.Texts(), std::vector<std::string>{"first"});
}

TEST(RDSParser, PlayTimeSyncAndMarker) {
    Recorder r;
    Bytes a(100, 0x33); // starts mid-frame: skipped without play time
    a.push_back(0xFF);
    for (int i = 0; i < 1000; ++i) Append(a, MpegFrame({}, i % 2 == 0));
    r.Audio(a);
    // The last frame is walked too once it is complete; no confirmation is needed in sync.
    EXPECT_EQ(r.parser.PlayTime(), 24000);

    // A frame whose last byte is not 0xFD adds time but no RDS bytes.
    Recorder s;
    Bytes b = MpegFrame(Uecp(RadioTextMessage("lost")), false);
    Append(b, AudioWith(RadioTextMessage("found")));
    s.Audio(b);
    EXPECT_EQ(s.Texts(), std::vector<std::string>{"found"});
}

TEST(RDSParser, RTPlusTagsAreCutFromTheTextAsReceived) {
    struct Case {
        std::string text;
        Bytes data;
        bool accepted;
        std::string tag1, tag2;
    } cases[] = {
        // toggle 1, running 1, title 0+4, artist 8+5
        {"ABCDEFGHIJKLMNOPQR", {0x18, 0x20, 0x08, 0x21, 0x05}, true, "ABCDE", "IJKLMN"},
        {"ABCDEFGHIJK", {0x18, 0x20, 0x08, 0x21, 0x05}, true, "ABCDE", "IJK"},
        // Markers count received positions, runs of spaces included.
        {"RADIO 7   www.radio7.example", RTPlusData(1, 0, 6, 29, 10, 17), true, "RADIO 7",
         "www.radio7.example"},
        {"  Song  -  Artist", RTPlusData(1, 2, 3, 4, 11, 5), true, "Song", "Artist"},
        // A dummy second tag with markers 0 and 0 is accepted with an empty text.
        {"Title only", RTPlusData(1, 0, 4, 0, 0, 0), true, "Title", ""},
        {std::string(64, 'z'), RTPlusData(1, 60, 3, 0, 5, 0), true, "zzzz", ""},
        {std::string(64, 'z'), RTPlusData(1, 61, 3, 4, 0, 1), false, "", ""},
        {std::string(64, 'z'), RTPlusData(1, 0, 1, 4, 41, 23), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Recorder r;
        Bytes m = RadioTextMessage(c.text);
        Append(m, RTPlusMessage(c.data));
        r.Audio(AudioWith(m));
        ASSERT_EQ(r.events.size(), c.accepted ? 2u : 1u);
        if (!c.accepted) continue;
        EXPECT_EQ(r.events[1].rtplus.Tag1Text, c.tag1);
        EXPECT_EQ(r.events[1].rtplus.Tag2Text, c.tag2);
    }
    Recorder r;
    Bytes m = RadioTextMessage("ABCDEFGHIJKLMNOPQR");
    Append(m, RTPlusMessage({0x18, 0x20, 0x08, 0x21, 0x05}));
    r.Audio(AudioWith(m));
    const TRTPlus& p = r.parser.RTPlus();
    EXPECT_EQ(p.Tag1Type, rtpItemTitle);
    EXPECT_EQ(p.Tag2Type, rtpItemArtist);
    EXPECT_EQ(p.ItemToggle, 1);
    EXPECT_EQ(p.ItemRunning, 1);
}

TEST(RDSParser, RTPlusIgnoredForeignOrBeforeText) {
    Recorder r;
    Bytes m = RTPlusMessage(RTPlusData(1, 0, 3, 4, 5, 3)); // before any RadioText
    Append(m, RadioTextMessage("Text one"));
    Append(m, RTPlusMessage(RTPlusData(1, 0, 3, 4, 5, 2), 0x12, 0x34)); // other application
    Append(m, RadioTextMessage("Text two"));
    r.Audio(AudioWith(m));
    EXPECT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.Texts(), (std::vector<std::string>{"Text one", "Text two"}));
}

TEST(RDSParser, TransportStreamContinuity) {
    const Bytes es = AudioWith(RadioTextMessage("over ts"));
    int cc = 0;
    const Bytes ts = TsStream(0x101, es, cc);
    {
        // Every packet repeated: the repeats are ignored.
        Recorder r(0x101);
        for (std::size_t i = 0; i < ts.size(); i += 188) {
            const Bytes pkt(ts.begin() + static_cast<std::ptrdiff_t>(i),
                            ts.begin() + static_cast<std::ptrdiff_t>(i + 188));
            r.Ts(pkt);
            r.Ts(pkt);
        }
        EXPECT_EQ(r.Texts(), std::vector<std::string>{"over ts"});
    }
    {
        // A lost packet drops the data up to the next PES start.
        Recorder r(0x101);
        Bytes lossy = ts;
        lossy.erase(lossy.begin() + 188, lossy.begin() + 2 * 188);
        int cc2 = cc;
        Append(lossy, TsStream(0x101, AudioWith(RadioTextMessage("resumed")), cc2));
        r.Ts(lossy);
        EXPECT_EQ(r.Texts(), std::vector<std::string>{"resumed"});
    }
    {
        // Other PIDs and an inactive parser see nothing.
        Recorder other(0x102);
        other.Ts(ts);
        Recorder inactive(0);
        inactive.Ts(ts);
        inactive.Audio(es);
        EXPECT_TRUE(other.events.empty());
        EXPECT_TRUE(inactive.events.empty());
    }
}

TEST(RDSParser, MalformedPacketsStayInBounds) {
    // Adaptation fields that leave no room for the PES header, on a packet that starts a PES.
    for (int afLength : {170, 175, 176, 182, 183, 200, 255}) {
        Bytes p(188, 0x00);
        p[0] = 0x47;
        p[1] = 0x41;
        p[2] = 0x01;
        p[3] = 0x30;
        p[4] = static_cast<std::uint8_t>(afLength);
        p[187] = 0xFF;
        Recorder r(0x101);
        r.parser.InputTSPacket(p.data());
        EXPECT_TRUE(r.events.empty());
    }
}

TEST(RDSParser, EventsDoNotDependOnChunkSizes) {
    // Garbage, several sample rates' worth of RDS traffic, a corrupted header and more text.
    Bytes stream(333, 0xFF);
    for (int i = 0; i < 5; ++i) {
        Bytes m = RadioTextMessage("Song number " + std::to_string(i) + " - Artist");
        Append(m, RTPlusMessage(RTPlusData(1, 0, 10, 4, 16, 5)));
        Append(stream, FramesCarrying(Uecp(m), 1 + i * 7));
        if (i == 2) Append(stream, {0xFF, 0xFD, 0xF4, 0x00, 0x12}); // bad header, lost sync
        Append(stream, MpegFrame({0xFE, 0x01, 0x02}));              // a frame start cut short
    }
    // A frame with the most RDS bytes a frame can count, whose last one is a stuffing escape
    // that takes the byte just below them: "FD 01", the data byte 0xFE, an RDS "t".
    Bytes rds = {0xFE, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 47; ++i) Append(rds, {0x01, 0x11, 0x22, 0x33, 0x44}); // PI messages
    Append(rds, {0x0A, 0x00, 0x00, 11, 0x00});
    for (const char c : std::string("Stuffed a")) rds.push_back(static_cast<std::uint8_t>(c));
    rds.push_back(0xFD);
    ASSERT_EQ(rds.size(), 255u);
    Bytes edge = MpegFrame(rds);
    edge[edge.size() - 3 - 255] = 0x01;
    Append(stream, edge);
    Append(stream, MpegFrame({0x12, 0x34, 0xFF})); // CRC and stop
    Append(stream, MpegFrame());
    Append(stream, MpegFrame());
    // A sync lost shortly before the end of the input: the frames behind it still count.
    Append(stream, {0xFF, 0xFD, 0xF4, 0x00, 0x12});
    Append(stream, FramesCarrying(Uecp(RadioTextMessage("Tail"))));
    Append(stream, MpegFrame());

    Recorder whole;
    whole.Audio(stream);
    ASSERT_GE(whole.events.size(), 10u);
    EXPECT_EQ(whole.events.back().text, "Tail");
    EXPECT_EQ(whole.events[whole.events.size() - 2].text, "Stuffed at");

    Recorder fixed;
    for (std::size_t at = 0; at < stream.size(); at += 1024)
        fixed.parser.InputAudio(stream.data() + at,
                                std::min<std::size_t>(1024, stream.size() - at));
    EXPECT_EQ(fixed.events, whole.events);

    std::mt19937 rng(7);
    for (int run = 0; run < 20; ++run) {
        Recorder chunked;
        std::uniform_int_distribution<std::size_t> size(1, run % 2 ? 5000 : 300);
        for (std::size_t at = 0; at < stream.size();) {
            const std::size_t n = std::min(size(rng), stream.size() - at);
            chunked.parser.InputAudio(stream.data() + at, n);
            at += n;
        }
        ASSERT_EQ(chunked.events, whole.events) << "run " << run;
        EXPECT_EQ(chunked.parser.PlayTime(), whole.parser.PlayTime());
    }
}
