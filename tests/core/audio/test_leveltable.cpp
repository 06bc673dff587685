// The level table: frame times, levels in dB and the energies the pause search reads back.
#include "core/audio/LevelTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace quillon;

TEST(LevelTable, KeepsEachFramesStartAndLevel) {
    TLevelTable levels;
    const struct {
        std::int64_t start;
        double energy;
        float db;    // LevelDb
        double kept; // Energy
    } frames[] = {
        {0, 100.0, 20.0f, 100.0},
        {24, 1.0, 0.0f, 1.0},
        {48, 0.0, kLevelFloorDb, 0.0},          // digital silence
        {72, -1.0, kLevelFloorDb, -1.0},        // unknown
        {96, 2e-12, -116.99f, 2e-12},           // the quietest scale factors
        {120, 1e-40, kLevelFloorDb, 1.714e-33}, // below the table's range: drawn at the floor,
        // still louder than silence
    };
    for (const auto& f : frames) levels.Add(f.start, f.energy);
    ASSERT_EQ(levels.Size(), std::size(frames));
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(levels.StartMs(i), frames[i].start);
        EXPECT_NEAR(levels.LevelDb(i), frames[i].db, 0.01);
        EXPECT_EQ(levels.Known(i), frames[i].energy >= 0);
        if (frames[i].kept > 0) {
            EXPECT_NEAR(levels.Energy(i) / frames[i].kept, 1.0, 0.0012); // 0.005 dB
        } else {
            EXPECT_EQ(levels.Energy(i), frames[i].kept);
        }
        EXPECT_EQ(levels.Energy(i), TLevelTable::RoundEnergy(frames[i].energy));
    }
    // The range of every run of frames spans their levels, silence and unknown ones included.
    for (std::size_t first = 0; first < levels.Size(); ++first) {
        float low = levels.LevelDb(first), high = low;
        for (std::size_t last = first; last < levels.Size(); ++last) {
            low = std::min(low, levels.LevelDb(last));
            high = std::max(high, levels.LevelDb(last));
            EXPECT_EQ(levels.LevelRangeDb(first, last), std::make_pair(low, high));
        }
    }
}

TEST(LevelTable, FindsTheFrameOfATime) {
    TLevelTable levels;
    EXPECT_EQ(levels.FrameAt(100), 0u);
    EXPECT_EQ(levels.EndMs(), 0);
    for (std::int64_t t : {1000, 1024, 1048, 1072}) levels.Add(t, 1.0);
    EXPECT_EQ(levels.EndMs(), 1072);
    levels.SetEndMs(1096);
    EXPECT_EQ(levels.EndMs(), 1096);
    const struct {
        std::int64_t ms;
        std::size_t at, from;
    } cases[] = {{0, 0, 0},    {1000, 0, 0}, {1023, 0, 1}, {1024, 1, 1},
                 {1071, 2, 3}, {1072, 3, 3}, {5000, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(levels.FrameAt(c.ms), c.at);
        EXPECT_EQ(levels.FirstFrom(c.ms), c.from);
    }
}
