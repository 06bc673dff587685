// The AAC raw data block walk, ADTS and LATM reading, on blocks of libavcodec's encoder (through
// the generator) and on elements built by hand from them.
#include "core/aac/AdtsLatm.h"
#include "core/audio/AudioFormat.h"
#include "core/rds/RDSParser.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"
#include "tools/rdsgen/AacFrames.h"
#include "tools/rdsgen/RdsGen.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

using namespace quillon;
namespace rg = quillon::rdsgen;
using Bytes = std::vector<std::uint8_t>;

namespace {

const char* const kScript = R"(every 00:02 rt Radio Isartal - die Welle fürs Oberland
00:01 rt Zoë Brückner - Grüße aus Tölz
00:01 rtplus artist="Zoë Brückner" title="Grüße aus Tölz"
)";

rg::TAudioOptions AacOptions(int rate = 48000, int kbps = 96, bool mono = false, int profile = 2) {
    rg::TAudioOptions o;
    o.Codec = rg::TCodec::Aac;
    o.SampleRate = rate;
    o.BitrateKbps = kbps;
    o.Mono = mono;
    o.AacProfile = profile;
    return o;
}

rg::TProgram Programme(const rg::TAudioOptions& audio, const char* script = kScript) {
    rg::TProgram p;
    p.Events = rg::ParseScript(script).Events;
    p.Audio = audio;
    return p;
}

struct TAdtsFrame {
    TAdtsHeader Header;
    Bytes Bytes_;
};

std::vector<TAdtsFrame> AdtsFrames(const Bytes& data) {
    std::vector<TAdtsFrame> frames;
    TAdtsHeader h;
    for (std::size_t pos = 0; pos + 7 <= data.size() && ReadAdtsHeader(&data[pos], h);
         pos += static_cast<std::size_t>(h.FrameLength)) {
        const auto end = std::min(data.size(), pos + static_cast<std::size_t>(h.FrameLength));
        frames.push_back({h, Bytes(data.begin() + static_cast<std::ptrdiff_t>(pos),
                                   data.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return frames;
}

// The raw data blocks of a recording without RDS, as the encoder wrote them.
std::vector<Bytes> PlainBlocks(const rg::TAudioOptions& audio, std::int64_t ms) {
    rg::TAudioOptions plain = audio;
    plain.Rds = false;
    std::vector<Bytes> blocks;
    for (const TAdtsFrame& f : AdtsFrames(rg::MakeAac(Programme(plain, ""), {ms, 0}).Data))
        blocks.emplace_back(f.Bytes_.begin() + 7, f.Bytes_.end());
    return blocks;
}

// Walks a block held in a buffer of its exact size; the DSE bytes when it walks to its end.
std::optional<Bytes> Walk(const Bytes& block, const TAacConfig& config = {}) {
    const auto copy = std::make_unique<std::uint8_t[]>(block.size());
    std::copy(block.begin(), block.end(), copy.get());
    TBitReader reader(copy.get(), block.size());
    Bytes dse;
    if (!WalkRawDataBlock(reader, config, dse)) {
        EXPECT_TRUE(dse.empty());
        return std::nullopt;
    }
    if (reader.Position() != block.size() * 8) return std::nullopt;
    return dse;
}

Bytes Sequence(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A block's bits up to (not including) its ID_END.
void CopyElements(rg::detail::TBitWriter& w, const Bytes& block) {
    std::size_t last = block.size();
    while (block[last - 1] == 0) --last;
    int zeros = 0;
    while (!((block[last - 1] >> zeros) & 1)) ++zeros;
    w.Copy(block, last * 8 - static_cast<std::size_t>(zeros) - 3);
}

Bytes Finish(rg::detail::TBitWriter& w) {
    w.Put(7, 3); // ID_END
    w.Align();
    return w.Bytes();
}

} // namespace

TEST(AacWalk, EveryFrameOfTheEncodersStreamsWalksToItsEnd) {
    struct Case {
        int rate, kbps;
        bool mono;
        int profile;
    };
    // Rates of every band table, both channel modes, low and high rates (all eleven spectral
    // codebooks, noise and intensity bands, short windows, TNS, M/S) and Main prediction.
    const Case cases[] = {{48000, 128, false, 2}, {44100, 64, true, 2},   {32000, 24, true, 2},
                          {24000, 48, false, 2},  {16000, 32, false, 2},  {8000, 16, true, 2},
                          {96000, 256, false, 2}, {64000, 160, false, 2}, {48000, 96, false, 1}};
    for (const Case& c : cases) {
        const rg::TResult r =
            rg::MakeAac(Programme(AacOptions(c.rate, c.kbps, c.mono, c.profile)), {4000, 0});
        const auto frames = AdtsFrames(r.Data);
        ASSERT_EQ(static_cast<std::int64_t>(frames.size()), r.Programs.at(0).Frames);
        Bytes all;
        for (const TAdtsFrame& f : frames) {
            EXPECT_EQ(f.Header.Config.ObjectType, c.profile);
            EXPECT_EQ(f.Header.SampleRate, c.rate);
            const Bytes block(f.Bytes_.begin() + 7, f.Bytes_.end());
            const auto dse = Walk(block, f.Header.Config);
            ASSERT_TRUE(dse) << c.rate << " Hz " << c.kbps << " kbit/s, frame at " << all.size();
            all.insert(all.end(), dse->begin(), dse->end());
        }
        // The first message's UECP frame opens the data stream.
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.front(), 0xFE);
    }
}

TEST(AacWalk, FindsTheDseWhereverItStands) {
    const std::vector<Bytes> blocks = PlainBlocks(AacOptions(), 1500);
    for (const bool first : {false, true})
        for (const bool fill : {false, true})
            for (const std::size_t size : {1u, 254u, 255u, 300u, 510u})
                for (std::size_t i = 0; i < blocks.size(); i += 5) {
                    const Bytes data = Sequence(size, static_cast<std::uint8_t>(i));
                    const auto dse = Walk(rg::detail::BlockWithDse(blocks[i], data, first, fill));
                    ASSERT_TRUE(dse) << "block " << i << " first " << first << " fill " << fill;
                    EXPECT_EQ(*dse, data);
                }
}

TEST(AacWalk, SkipsFillExtensionsByTheirCountAndAlignsDses) {
    const Bytes block = PlainBlocks(AacOptions(), 200).at(3);
    rg::detail::TBitWriter w;
    // An SBR extension payload of 40 bytes (count 15 plus an escape of 26) and a PS-like one.
    w.Put(6, 3);
    w.Put(15, 4);
    w.Put(26, 8);
    w.Put(0xD, 4); // EXT_SBR_DATA
    for (std::uint8_t b : Sequence(39, 0xF0)) w.Put(b, 8);
    w.Put(0xF, 4); // the payload's last nibble
    w.Put(6, 3);
    w.Put(2, 4);
    w.Put(0xE, 4); // EXT_SBR_DATA_CRC
    w.Put(0xABC, 12);
    CopyElements(w, block);
    // A DSE that asks for byte alignment, then one that does not.
    w.Put(4, 3);
    w.Put(5, 4);
    w.Put(1, 1);
    w.Put(2, 8);
    w.Align();
    w.Put(0xFE, 8);
    w.Put(0x01, 8);
    w.Put(4, 3);
    w.Put(0, 4);
    w.Put(0, 1);
    w.Put(1, 8);
    w.Put(0xFF, 8);
    const auto dse = Walk(Finish(w));
    ASSERT_TRUE(dse);
    EXPECT_EQ(*dse, (Bytes{0xFE, 0x01, 0xFF}));
}

TEST(AacWalk, WalksProgramConfigAndCouplingChannelElements) {
    // A mono block: SCE (id 0, tag 4 bits), then the channel stream.
    const Bytes mono = PlainBlocks(AacOptions(48000, 64, true), 400).at(10);
    ASSERT_EQ(mono[0] >> 5, 0);
    std::size_t last = mono.size();
    while (mono[last - 1] == 0) --last;
    int zeros = 0;
    while (!((mono[last - 1] >> zeros) & 1)) ++zeros;
    const std::size_t streamEnd = last * 8 - static_cast<std::size_t>(zeros) - 3;

    for (const bool independent : {true, false}) {
        rg::detail::TBitWriter w;
        // PCE: one front SCE, a comment of three bytes behind the byte alignment.
        w.Put(5, 3);
        w.Put(0, 4);
        w.Put(1, 2);
        w.Put(3, 4);
        w.Put(1, 4);
        w.Put(0, 4 + 4 + 2 + 3 + 4);
        w.Put(0, 3); // no mixdowns
        w.Put(0, 5); // front element: SCE, tag 0
        w.Align();
        w.Put(3, 8);
        w.Put(0x414243, 24);
        // CCE coupling onto a CPE's both channels: two gain element lists.
        w.Put(2, 3);
        w.Put(1, 4);
        w.Put(independent ? 1 : 0, 1);
        w.Put(0, 3); // one coupled element
        w.Put(1, 1); // a CPE
        w.Put(0, 4); // its tag
        w.Put(3, 2); // cc_l, cc_r
        w.Put(0, 1 + 1 + 2);
        // The SCE's channel stream (bits 7 to its end) serves as the CCE's.
        for (std::size_t bit = 7; bit < streamEnd; ++bit)
            w.Put((mono[bit / 8] >> (7 - bit % 8)) & 1, 1);
        if (!independent) w.Put(1, 1); // common_gain_element_present
        w.Put(0, 1);                   // the gain: scale factor difference 0
        CopyElements(w, mono);
        const auto dse = Walk(Finish(w));
        EXPECT_TRUE(dse) << "independently switched " << independent;
    }
}

TEST(AacWalk, DamagedUnsupportedAndCutBlocksGiveNothing) {
    const std::vector<Bytes> blocks = PlainBlocks(AacOptions(), 500);
    const Bytes data = Sequence(20, 1);
    for (std::size_t i = 0; i < blocks.size(); i += 3) {
        Bytes damaged = blocks[i];
        rg::detail::DamageBlock(damaged);
        EXPECT_FALSE(Walk(rg::detail::BlockWithDse(damaged, data, true, false))) << i;
    }
    const Bytes block = rg::detail::BlockWithDse(blocks[7], data, true, false);
    for (std::size_t n = 0; n < block.size(); ++n) {
        const Bytes cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(Walk(cut)) << "cut at " << n;
    }
    // Object types the walk does not know (ER AAC LC) and reserved rates.
    EXPECT_FALSE(Walk(block, {17, 3}));
    EXPECT_FALSE(Walk(block, {2, 13}));
    EXPECT_TRUE(Walk(block, {2, 3}));
}

TEST(Adts, HeadersAndTheSearchForAConfirmedFrame) {
    const Bytes data = rg::MakeAac(Programme(AacOptions(44100, 64, true)), {500, 0}).Data;
    TAdtsHeader h;
    ASSERT_TRUE(ReadAdtsHeader(data.data(), h));
    EXPECT_EQ(h.Config, (TAacConfig{2, 4}));
    EXPECT_EQ(h.SampleRate, 44100);
    EXPECT_EQ(h.ChannelConfig, 1);
    EXPECT_TRUE(h.ProtectionAbsent);
    EXPECT_EQ(h.RawDataBlocks, 1);
    const int first = h.FrameLength;

    Bytes junk(300, 0x12);
    junk[100] = 0xFF; // a lone sync byte
    junk[101] = 0xF1;
    junk.insert(junk.end(), data.begin(), data.end());
    TAudioFormat format = TAudioFormat::Unknown;
    std::size_t searched = 0;
    EXPECT_EQ(FindAudioFrame(junk.data(), junk.size(), format, searched), 300);
    EXPECT_EQ(format, TAudioFormat::Adts);
    // A candidate whose successor is not in the block yet stops the search: here the lone sync
    // byte, whose header announces 4240 bytes. The bytes before it are ruled out.
    EXPECT_EQ(
        FindAudioFrame(junk.data(), 300 + static_cast<std::size_t>(first) + 6, format, searched),
        -1);
    EXPECT_EQ(searched, 100u);
    // MPEG-1 Layer II is not ADTS.
    const std::uint8_t mp2[7] = {0xFF, 0xFD, 0xA4, 0x00, 0, 0, 0};
    EXPECT_FALSE(ReadAdtsHeader(mp2, h));
}

TEST(Adts, FramesWithSeveralBlocksAndCrc) {
    const std::vector<Bytes> blocks = PlainBlocks(AacOptions(), 200);
    for (const bool crc : {false, true}) {
        rg::detail::TBitWriter w;
        const Bytes one = rg::detail::BlockWithDse(blocks[1], {0x11, 0x22}, false, false);
        const Bytes two = rg::detail::BlockWithDse(blocks[2], {0x33}, false, false);
        const std::size_t length = 7 + (crc ? 2 + 2 + 2 + 2 : 0) + one.size() + two.size();
        w.Put(0xFFF, 12);
        w.Put(0, 3);
        w.Put(crc ? 0 : 1, 1);
        w.Put(1, 2);
        w.Put(3, 4);
        w.Put(0, 1);
        w.Put(2, 3);
        w.Put(0, 4);
        w.Put(static_cast<std::uint32_t>(length), 13);
        w.Put(0x7FF, 11);
        w.Put(1, 2);                    // two blocks
        if (crc) w.Put(0x0000ABCD, 32); // the second block's position and the header CRC
        for (std::uint8_t b : one) w.Put(b, 8);
        if (crc) w.Put(0x1234, 16);
        for (std::uint8_t b : two) w.Put(b, 8);
        if (crc) w.Put(0x5678, 16);
        const Bytes frame = w.Bytes();
        TAdtsHeader h;
        ASSERT_TRUE(ReadAdtsHeader(frame.data(), h));
        ASSERT_EQ(h.FrameLength, static_cast<int>(frame.size()));
        Bytes dse;
        const TWalkResult walk = WalkAdtsFrame(frame.data(), h, dse);
        EXPECT_EQ(walk.Units, 2);
        EXPECT_TRUE(walk.Walked);
        EXPECT_EQ(dse, (Bytes{0x11, 0x22, 0x33})) << "crc " << crc;
    }
}

TEST(Latm, ReadsTheStreamMuxConfigOfBothVersionsAndKeepsIt) {
    const rg::detail::TAacCycle& cycle = rg::detail::AacCycle(AacOptions());
    for (const int version : {0, 1}) {
        rg::detail::TLoasWriter writer(version, 3);
        TLatmReader reader;
        for (int i = 0; i < 7; ++i) {
            const Bytes data =
                Sequence(static_cast<std::size_t>(10 + i), static_cast<std::uint8_t>(i));
            const Bytes frame = writer.Frame(
                cycle, rg::detail::BlockWithDse(cycle.Blocks[static_cast<std::size_t>(i)], data,
                                                false, false));
            ASSERT_EQ(LoasFrameLength(frame.data()), static_cast<int>(frame.size()));
            Bytes dse;
            // Frame 0 carries the configuration, 1 and 2 refer to it.
            const TWalkResult walk = reader.ReadFrame(frame.data(), frame.size(), dse);
            EXPECT_EQ(walk.Units, 1);
            EXPECT_TRUE(walk.Walked);
            EXPECT_EQ(dse, data) << "version " << version << " frame " << i;
            EXPECT_EQ(reader.SampleRate(), 48000);
            EXPECT_EQ(reader.Config(), (TAacConfig{2, 3}));
        }
        // A reader that starts without a configuration waits for the next one.
        TLatmReader late;
        rg::detail::TLoasWriter again(version, 3);
        for (int i = 0; i < 4; ++i) {
            const Bytes frame =
                again.Frame(cycle, rg::detail::BlockWithDse(cycle.Blocks[0], {0x42}, false, false));
            if (i == 0) continue;
            Bytes dse;
            EXPECT_EQ(late.ReadFrame(frame.data(), frame.size(), dse).Units, i == 3 ? 1 : 0);
            EXPECT_EQ(dse, i == 3 ? Bytes{0x42} : Bytes{});
        }
    }
}

TEST(Latm, FindsLoasFramesAndSkipsDamagedOnes) {
    const rg::detail::TAacCycle& cycle = rg::detail::AacCycle(AacOptions());
    rg::detail::TLoasWriter writer(0, 1);
    Bytes stream(50, 0x56); // sync-like junk
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < 3; ++i) {
        starts.push_back(stream.size());
        Bytes block = cycle.Blocks[i];
        if (i == 1) rg::detail::DamageBlock(block);
        const Bytes f = writer.Frame(
            cycle, rg::detail::BlockWithDse(block, {static_cast<std::uint8_t>(i)}, false, false));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    TAudioFormat format = TAudioFormat::Unknown;
    std::size_t searched = 0;
    EXPECT_EQ(FindAudioFrame(stream.data(), stream.size(), format, searched), 50);
    EXPECT_EQ(format, TAudioFormat::Loas);
    // Two frames do not confirm a LOAS sync yet.
    EXPECT_EQ(FindAudioFrame(stream.data(), starts[2] + 2, format, searched), -1);
    EXPECT_EQ(searched, 50u);

    // The damaged block in the second frame: its DSE is dropped, the access unit still counts.
    TLatmReader reader;
    Bytes dse;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t end = i + 1 < 3 ? starts[i + 1] : stream.size();
        const TWalkResult walk = reader.ReadFrame(stream.data() + starts[i], end - starts[i], dse);
        EXPECT_EQ(walk.Units, 1);
        EXPECT_EQ(walk.Walked, i != 1);
    }
    EXPECT_EQ(dse, (Bytes{0, 2}));
}

class LatmFromFfmpeg : public quillon::test::TempDirTest {};

// ffmpeg's own LATM muxer (StreamMuxConfig every 20 frames) read back: the same DSE bytes as
// the ADTS file it was made from.
TEST_F(LatmFromFfmpeg, GivesTheDsesOfTheAdtsStream) {
    if (!quillon::test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
    const rg::TResult r = rg::MakeAac(Programme(AacOptions()), {3000, 0});
    const auto adts = dir / "x.aac", latm = dir / "x.latm";
    quillon::test::WriteFile(adts, std::string(r.Data.begin(), r.Data.end()));
    int status = 0;
    quillon::test::RunCommand("ffmpeg -nostdin -v error -i '" + adts.string() +
                                  "' -c copy -f latm '" + latm.string() + "' 2>&1",
                              status);
    ASSERT_EQ(status, 0);
    const std::string loas = quillon::test::ReadFile(latm);

    Bytes expected;
    for (const TAdtsFrame& f : AdtsFrames(r.Data))
        WalkAdtsFrame(f.Bytes_.data(), f.Header, expected);
    ASSERT_FALSE(expected.empty());
    TLatmReader reader;
    Bytes dse;
    int units = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(loas.data());
    for (std::size_t pos = 0; pos + 3 <= loas.size();) {
        const int length = LoasFrameLength(p + pos);
        ASSERT_GT(length, 3) << "at " << pos;
        units += reader.ReadFrame(p + pos, static_cast<std::size_t>(length), dse).Units;
        pos += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(units, r.Programs.at(0).Frames);
    EXPECT_EQ(dse, expected);
}

TEST(Latm, HeAacSignalledInTheConfigurationWalksAtTheCoreRate) {
    // AudioSpecificConfig of HE-AAC: object type 5 (SBR) at a 24 kHz core, 48 kHz output, then
    // the core's type (LC); the block carries its SBR data in a FIL element.
    const Bytes core = PlainBlocks(AacOptions(24000, 48), 300).at(5);
    rg::detail::TBitWriter block;
    block.Put(6, 3);
    block.Put(7, 4);   // seven bytes:
    block.Put(0xD, 4); // EXT_SBR_DATA, a nibble and six bytes of SBR data
    block.Put(0x12345, 20);
    block.Put(0x6789ABCD, 32);
    block.Put(4, 3); // DSE
    block.Put(0, 4);
    block.Put(0, 1);
    block.Put(2, 8);
    block.Put(0xFE04, 16);
    CopyElements(block, core);
    const Bytes payload = Finish(block);

    rg::detail::TBitWriter w;
    w.Put(0, 1); // useSameStreamMux
    w.Put(0, 1); // audioMuxVersion
    w.Put(1, 1); // allStreamsSameTimeFraming
    w.Put(0, 6 + 4 + 3);
    w.Put(5, 5); // SBR
    w.Put(6, 4); // 24000 Hz
    w.Put(2, 4); // stereo
    w.Put(3, 4); // 48000 Hz after SBR
    w.Put(2, 5); // AAC LC
    w.Put(0, 3); // GASpecificConfig
    w.Put(0, 3); // frameLengthType
    w.Put(0xFF, 8);
    w.Put(0, 2); // no other data, no CRC
    std::size_t n = payload.size();
    for (; n >= 255; n -= 255) w.Put(255, 8);
    w.Put(static_cast<std::uint32_t>(n), 8);
    for (std::uint8_t b : payload) w.Put(b, 8);
    w.Align();
    Bytes frame = {0x56, static_cast<std::uint8_t>(0xE0 | (w.Bytes().size() >> 8)),
                   static_cast<std::uint8_t>(w.Bytes().size() & 0xFF)};
    frame.insert(frame.end(), w.Bytes().begin(), w.Bytes().end());

    TLatmReader reader;
    Bytes dse, adts;
    const TWalkResult walk = reader.ReadFrame(frame.data(), frame.size(), dse, &adts);
    EXPECT_EQ(walk.Units, 1);
    EXPECT_TRUE(walk.Walked);
    EXPECT_EQ(reader.SampleRate(), 24000);
    EXPECT_EQ(reader.Config(), (TAacConfig{2, 6}));
    EXPECT_EQ(dse, (Bytes{0xFE, 0x04}));

    // Rewrapped for cutting: an ADTS frame of the AAC-LC core, the block unchanged behind it.
    TAdtsHeader h;
    ASSERT_GE(adts.size(), 7u);
    ASSERT_TRUE(ReadAdtsHeader(adts.data(), h));
    EXPECT_EQ(h.Config, (TAacConfig{2, 6}));
    EXPECT_EQ(h.ChannelConfig, 2);
    EXPECT_TRUE(h.ProtectionAbsent);
    EXPECT_EQ(h.RawDataBlocks, 1);
    EXPECT_EQ(static_cast<std::size_t>(h.FrameLength), adts.size());
    EXPECT_EQ(Bytes(adts.begin() + 7, adts.end()), payload);
}

TEST(AacParser, EventsDoNotDependOnHowTheStreamIsCut) {
    // ADTS and LOAS behind garbage, fed whole and in pieces of many sizes: the same RadioTexts
    // at the same times, and the same play time.
    const rg::TProgram program = Programme(AacOptions(32000, 48, true));
    rg::TFaults garbage;
    garbage.GarbageBytes = 777;
    const Bytes adts = rg::MakeAac(program, {20000, 0}, garbage).Data;
    const rg::detail::TAacCycle& cycle = rg::detail::AacCycle(program.Audio);
    rg::detail::TLoasWriter writer(1, 5);
    Bytes loas(500, 0x56);
    for (std::size_t i = 0; i < 300; ++i) {
        const Bytes f = writer.Frame(
            cycle, rg::detail::BlockWithDse(cycle.Blocks[i % cycle.Size()],
                                            rg::UecpFrame(rg::RadioTextMessage("Hallo", 0), 0),
                                            false, false));
        loas.insert(loas.end(), f.begin(), f.end());
    }
    for (const Bytes* stream : std::array<const Bytes*, 2>{&adts, &loas}) {
        std::vector<std::pair<std::string, std::int64_t>> reference;
        std::int64_t referenceTime = -1;
        for (const std::size_t piece : {stream->size(), std::size_t{1}, std::size_t{7},
                                        std::size_t{188}, std::size_t{4099}}) {
            TRDSParser parser;
            parser.Pid = TRDSParser::kElementaryStreamPid;
            std::vector<std::pair<std::string, std::int64_t>> events;
            parser.OnRadioText = [&](TRDSParser& p) {
                events.emplace_back(p.RadioText(), p.PlayTime());
            };
            for (std::size_t at = 0; at < stream->size(); at += piece)
                parser.InputAudio(stream->data() + at, std::min(piece, stream->size() - at));
            if (referenceTime < 0) {
                reference = events;
                referenceTime = parser.PlayTime();
                EXPECT_GE(events.size(), 3u);
            }
            EXPECT_EQ(events, reference) << "pieces of " << piece;
            EXPECT_EQ(parser.PlayTime(), referenceTime) << "pieces of " << piece;
        }
    }
}
