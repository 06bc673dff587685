// The audio PIDs of a transport stream: PES starts of audio, names from the companion file, the
// choice by name or number.
#include "core/text/Lines.h"
#include "core/ts/AudioPidChoice.h"
#include "core/ts/AudioPids.h"

#include "tests/support/StreamBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quillon;
using namespace quillon::test;

TEST(AudioPids, PesStartsOfAudioOnly) {
    const Bytes audio = TsPacket(0x101, 0, {0x11}, true, 100);
    EXPECT_EQ(AudioPesStartPid(audio.data()), 0x101);
    Bytes p = audio;
    p[1] = 0x40; // PID 0x1F: a table PID
    p[2] = 0x1F;
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = audio;
    p[3] |= 0x80; // scrambled
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = TsPacket(0x101, 0, {}, false);
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    p = audio;
    p[3] = 0x30;
    p[4] = 180; // adaptation field beyond 184
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
    // A video stream id is no audio.
    p = TsPacket(0x100, 0, Bytes(150, 0), true, 100);
    for (std::size_t i = 0; i + 3 < 188; ++i)
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            p[i + 3] = 0xE0;
            break;
        }
    EXPECT_EQ(AudioPesStartPid(p.data()), 0);
}

TEST(AudioPids, NamesComeFromTheNameLineAboveThePidsFirstLine) {
    struct Case {
        const char* lines;
        std::uint16_t pid;
        const char* name;
    };
    const Case cases[] = {
        {"Name=A|Audio=257=MPEG", 257, "A"},
        {"Name=A|Audio=1257=MPEG", 257, ""}, // another PID's digits
        {"Name=A|Audio=0257=MPEG", 257, ""}, // PIDs are written without leading zeros
        {"Name=A|x=2570=|y=257=", 257, "A"}, // a later "=" on the line
        {"257=|Name=A|257=", 257, "A"},      // no name above the first line: the next
        {"257=|Name=A", 257, ""},            // a name below only
        {"Name=A|Name=B|257=|Name=C|257=", 257, "B"},
        {"Name=A|257=x|Name=B|258=y", 258, "B"},
        {"Name=A 257=", 257, "A 257="}, // the name line itself names the PID
        {"xName=Ab|257=", 257, "=Ab"},  // the name is the line from its sixth byte
        {"Name=A|0=", 0, "A"},
        {"Name=A|65536=|99999=", 257, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.lines;
        std::replace(text.begin(), text.end(), '|', '\n');
        TPidList pids = {{c.pid, ""}, {300, ""}, {c.pid, ""}};
        NameAudioPids(pids, SplitLines(text));
        EXPECT_EQ(pids[0].Name, c.name) << c.lines;
        EXPECT_EQ(pids[2].Name, c.name) << c.lines; // an entry given twice gets the same name
        EXPECT_EQ(pids[1].Name, "") << c.lines;
    }
}

TEST(AudioPids, ChoosesByNameOrNumber) {
    const TPidList pids = {{257, "Radio Isartal"}, {258, "Kanal Zwei"}, {259, ""}};
    const std::pair<const char*, int> cases[] = {{"Isar", 257},  {"Zwei", 258}, {"a", 257},
                                                 {"259", 259},   {"300", 300},  {"$101", 257},
                                                 {"0x102", 258}, {"65537", 1},  {" 42", 42}};
    for (const auto& [text, pid] : cases) EXPECT_EQ(ChooseAudioPid(pids, text), pid) << text;
    for (const char* bad : {"", "abc", "12 ", "99999999999"}) {
        try {
            ChooseAudioPid(pids, bad);
            ADD_FAILURE() << bad;
        } catch (const TConversionError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(bad) + "' ist kein gültiger Integerwert");
        }
    }
    // The message is UTF-8 like every message the user sees; the typed text is Windows-1252.
    try {
        ChooseAudioPid(pids, "K\xE4se");
        ADD_FAILURE();
    } catch (const TConversionError& e) {
        EXPECT_STREQ(e.what(), "'Käse' ist kein gültiger Integerwert");
    }
}
