// The search in the list: ASCII letters without regard to case.
#include "core/text/Search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(Search, FoldsOnlyAsciiLetters) {
    const std::vector<std::string> lines{"00:00:01    RADIO", "01:23:45    Radio", "",
                                         "00:00:02    \xC4rger", "00:00:03    \xE4rger"};
    EXPECT_EQ(FindHits(lines, "radio"), (std::vector<int>{0, 1}));
    EXPECT_EQ(FindHits(lines, "\xE4rger"), std::vector<int>{4}); // ä does not find Ä
    EXPECT_EQ(FindHits(lines, "23:4"), std::vector<int>{1});
    EXPECT_EQ(FindHits(lines, "00:00:0"), (std::vector<int>{0, 3, 4}));
    EXPECT_TRUE(FindHits(lines, "").empty());
    EXPECT_TRUE(LineContains("abc", "ABC"));
    EXPECT_FALSE(LineContains("ab", "abc"));
}

} // namespace
} // namespace quillon
