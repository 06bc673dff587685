// The record of one message: its play time as list text and read back, and its list line.
#include "core/rds/RdsData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace quillon;

TEST(RdsData, TimeAndLineText) {
    // Hours go on past 23 in two digits, and the text reads back to its whole seconds; from
    // 100 hours on the time stays at the last one the width holds.
    const std::pair<std::int64_t, const char*> cases[] = {
        {3723456, "01:02:03"}, {59999, "00:00:59"},     {90000000, "25:00:00"},
        {0, "00:00:00"},       {90453999, "25:07:33"},  {359999999, "99:59:59"},
        {-1, "00:00:00"},      {360000000, "99:59:59"}, {1000LL * 3600000, "99:59:59"}};
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(TimeText(ms), text);
        const std::optional<TLineTime> back = ReadTimeText(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->Milliseconds(), std::clamp<std::int64_t>(ms, 0, 359999999) / 1000 * 1000)
            << text;
    }
    TrdsData r;
    r.PlayTime = 3723456;
    EXPECT_EQ(LineText(r), "01:02:03    ");
    r.RadioText = "Text";
    EXPECT_EQ(LineText(r), "01:02:03    Text");
}

TEST(RdsData, ReadTimeTextTakesExactlyTheEightCharacters) {
    // The fields themselves are tested where the window reads a list line (GetLineTime).
    for (const char* text : {"100:00:00", "01:02:03 ", "1:02:03", "01-02-03", "00:60:00", ""})
        EXPECT_EQ(ReadTimeText(text), std::nullopt) << text;
    EXPECT_EQ(ReadTimeText(" 1:02: 3"), (TLineTime{1, 2, 3}));
}
