// MPEG audio frame headers: which are admitted, and confirmed frame starts in a block.
#include "core/audio/MpegAudioHeader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillon;

namespace {

struct HeaderCase {
    std::uint8_t b[4];
    bool admitted;
    int bitrate, sampleRate, channels, frameLength;
};

} // namespace

TEST(MpegAudioHeader, ReadsAdmittedHeadersAndRejectsOthers) {
    const HeaderCase cases[] = {
        {{0xFF, 0xFD, 0xC4, 0x00}, true, 256, 48000, 2, 768},
        {{0xFF, 0xFD, 0xC4, 0xC0}, true, 256, 48000, 1, 768}, // single channel
        {{0xFF, 0xFD, 0x80, 0x00}, true, 128, 44100, 2, 417},
        {{0xFF, 0xFD, 0x82, 0x00}, true, 128, 44100, 2, 418}, // padding
        {{0xFF, 0xFD, 0xA4, 0x00}, true, 192, 48000, 2, 576},
        {{0xFF, 0xFD, 0xE8, 0x00}, true, 384, 32000, 2, 1728},
        {{0xFF, 0xFB, 0xC4, 0x00}, false, 0, 0, 0, 0}, // Layer III
        {{0xFF, 0xF5, 0xC4, 0x00}, false, 0, 0, 0, 0}, // MPEG-2
        {{0xFF, 0xFF, 0xC4, 0x00}, false, 0, 0, 0, 0}, // Layer I
        {{0xFF, 0xFD, 0x04, 0x00}, false, 0, 0, 0, 0}, // free format
        {{0xFF, 0xFD, 0xF4, 0x00}, false, 0, 0, 0, 0}, // bit-rate index 15
        {{0xFF, 0xFD, 0xCC, 0x00}, false, 0, 0, 0, 0}, // sample-rate index 3
        {{0xFE, 0xFD, 0xC4, 0x00}, false, 0, 0, 0, 0},
        {{0xFF, 0xDD, 0xC4, 0x00}, false, 0, 0, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        TMpegAudioHeader h;
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b[1]) << " " << int(c.b[2]));
        ASSERT_EQ(ReadMpegAudioHeader(c.b, h), c.admitted);
        if (!c.admitted) continue;
        EXPECT_EQ(h.Bitrate, c.bitrate);
        EXPECT_EQ(h.SampleRate, c.sampleRate);
        EXPECT_EQ(h.Channels, c.channels);
        EXPECT_EQ(h.FrameLength, c.frameLength);
        EXPECT_EQ(h.Version, 1);
        EXPECT_EQ(h.Layer, 2);
    }
}

namespace {

std::vector<std::uint8_t> Frame(std::uint8_t b2, std::size_t length) {
    std::vector<std::uint8_t> f(length, 0);
    f[0] = 0xFF;
    f[1] = 0xFD;
    f[2] = b2;
    return f;
}

void Put(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& f) {
    to.insert(to.end(), f.begin(), f.end());
}

} // namespace

TEST(MpegAudioHeader, FindsOnlyConfirmedFrameStarts) {
    TMpegAudioHeader h;
    const std::uint8_t tiny[3] = {0xFF, 0xFD, 0xA4};
    EXPECT_EQ(FindMpegAudioFrame(tiny, 3, h), -1);

    // Garbage, then two frames of 192 kbit/s: found at the first one.
    std::vector<std::uint8_t> block(37, 0x55);
    Put(block, Frame(0xA4, 576));
    Put(block, Frame(0xA4, 576));
    ASSERT_EQ(FindMpegAudioFrame(block.data(), block.size(), h), 37);
    EXPECT_EQ(h.FrameLength, 576);

    // A header followed one frame later by a header of another bit rate does not confirm.
    std::vector<std::uint8_t> mixed;
    Put(mixed, Frame(0xA4, 576));
    Put(mixed, Frame(0xC4, 768));
    Put(mixed, Frame(0xC4, 768));
    EXPECT_EQ(FindMpegAudioFrame(mixed.data(), mixed.size(), h), 576);
}

TEST(MpegAudioHeader, StopsWhenTheSuccessorLiesBeyondTheBlock) {
    // A lone header whose successor would start less than four bytes before the end stops the
    // search, although a confirmable pair of smaller frames follows.
    std::vector<std::uint8_t> block = Frame(0xE8, 300); // claims 1728 bytes
    Put(block, Frame(0x14, 96));                        // 32 kbit/s, 48 kHz: 96 bytes
    Put(block, Frame(0x14, 96));
    Put(block, Frame(0x14, 96));
    TMpegAudioHeader h;
    std::size_t undecided = 99;
    EXPECT_EQ(FindMpegAudioFrame(block.data(), block.size(), h, &undecided), -1);
    EXPECT_EQ(undecided, 0u); // where it stopped: only more data can decide
    EXPECT_EQ(FindMpegAudioFrame(block.data() + 1, block.size() - 1, h), 299);

    // Without any header only the last three bytes, which may start one, stay undecided.
    const std::vector<std::uint8_t> junk(50, 0x55);
    for (const std::size_t n : {50u, 3u}) {
        EXPECT_EQ(FindMpegAudioFrame(junk.data(), n, h, &undecided), -1);
        EXPECT_EQ(undecided, n < 4 ? 0 : n - 3);
    }
}
