// Automatic filter list: counting, the quicksort, the threshold and the frequent words.
#include "core/text/WordList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

TRecordList Texts(const std::vector<std::string>& texts) {
    TRecordList records;
    for (const std::string& t : texts) records.push_back({t, 0, {}});
    return records;
}

TEST(WordList, CountsWordsCaseSensitivelyBehindTheEmptyEntry) {
    TAutoFilterList list;
    list.CountWords(Texts({"Radio ABC", "Radio XYZ", "", "RADIO",
                           "Gr\xFC\xDF"
                           "e"}));
    EXPECT_EQ(
        list.WordList(),
        (std::vector<TWordList>{
            {"", 0}, {"Radio", 2}, {"ABC", 1}, {"XYZ", 1}, {"RADIO", 1}, {"Gr", 1}, {"e", 1}}));
    EXPECT_EQ(list.WordTotal(), 7);
    list.AddWord(""); // no word: neither the empty entry nor the total changes
    EXPECT_EQ(list.WordList()[0].Count, 0u);
    EXPECT_EQ(list.WordTotal(), 7);
}

TEST(WordList, ThresholdFromTotalEntriesAndSlider) {
    // 1000 occurrences of 199 distinct words: N = 200, 2.5 + 10 = 12.5, truncated.
    EXPECT_EQ(AutoFilterThreshold(1000, 200, 70), 12);
    EXPECT_EQ(AutoFilterThreshold(0, 1, 70), 10); // no words at all
    EXPECT_EQ(AutoFilterThreshold(0, 1, 0), 33);  // 33 1/3
    EXPECT_EQ(AutoFilterThreshold(7, 4, 100), 0); // WordTotal below 2 N
    // 2/3 + 1/3 is exactly 1 and must not truncate to 0 by rounding.
    EXPECT_EQ(AutoFilterThreshold(4, 3, 99), 1);
}

TEST(WordList, SortWordListOrdersByDescendingCount) {
    std::mt19937 rng(7);
    for (int size : {1, 2, 3, 4, 5, 17, 1000}) {
        std::vector<TWordList> list;
        for (int k = 0; k < size; ++k)
            list.push_back({std::to_string(k), static_cast<std::uint32_t>(rng() % 9)});
        std::vector<std::uint32_t> expected;
        for (const TWordList& e : list) expected.push_back(e.Count);
        std::sort(expected.rbegin(), expected.rend());

        std::vector<TWordList> sorted = list;
        SortWordList(sorted, 0, size - 1);
        std::vector<std::uint32_t> counts;
        for (const TWordList& e : sorted) counts.push_back(e.Count);
        EXPECT_EQ(counts, expected) << size;
        EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), list.begin(), list.end()));
    }
}

TEST(WordList, PivotIsTheMiddleWithHalvesToEven) {
    // Entries of equal count end in an order that depends on the pivot: this one differs
    // when (lo + hi) / 2 is rounded down or up instead of to the even index.
    std::vector<TWordList> list{{"a", 0}, {"b", 0}, {"c", 2}, {"d", 1}, {"e", 2}, {"f", 1}};
    SortWordList(list, 0, 5);
    EXPECT_EQ(list,
              (std::vector<TWordList>{{"c", 2}, {"e", 2}, {"d", 1}, {"f", 1}, {"a", 0}, {"b", 0}}));
}

TEST(WordList, FrequentWordsAreTheEntriesAtOrAboveTheThreshold) {
    // "Radio" 12 times, "Hits" 12 times, "Frozen" 11 times, 4 single words: W = 39, N = 8,
    // T = 39 / 16 + 10 = 12.4 -> 12.
    std::vector<std::string> texts(12, "Radio Hits");
    for (int k = 0; k < 11; ++k) texts.push_back("Frozen");
    for (const char* w : {"one", "two", "three", "four"}) texts.push_back(w);
    const TAutoFilterList list = BuildAutoFilterList(Texts(texts), 70);
    EXPECT_EQ(list.Threshold(), 12);
    EXPECT_EQ(list.FrequentWordCount(), 2u);
    EXPECT_TRUE(list.IsFrequent("Radio"));
    EXPECT_TRUE(list.IsFrequent("Hits"));
    EXPECT_FALSE(list.IsFrequent("Frozen"));
    EXPECT_FALSE(list.IsFrequent("radio"));
    EXPECT_FALSE(list.IsFrequent(""));

    // Slider at 100 with W below 2 N: T = 0, every entry is frequent.
    const TAutoFilterList all = BuildAutoFilterList(Texts({"Radio ABC", "Radio XYZ"}), 100);
    EXPECT_EQ(all.Threshold(), 0);
    EXPECT_EQ(all.FrequentWordCount(), 4u);
    EXPECT_TRUE(all.IsFrequent("ABC"));

    // No words: only the empty entry, T = (100 - P) / 3, nothing frequent.
    const TAutoFilterList none = BuildAutoFilterList(Texts({"", "100.5"}), 70);
    EXPECT_EQ(none.WordList().size(), 1u);
    EXPECT_EQ(none.Threshold(), 10);
    EXPECT_EQ(none.FrequentWordCount(), 0u);
}

// A 16-bit count would wrap 70 000 to 4 464, below the threshold of 11 676, and the most
// frequent word of the recording would no longer be filtered.
TEST(WordList, CountsBeyond65535KeepTheirValue) {
    TRecordList records(70000, TrdsData{"Radio", 0, {}});
    records.push_back({"Frozen", 0, {}});
    const TAutoFilterList list = BuildAutoFilterList(records, 70);
    ASSERT_EQ(list.WordList().front(), (TWordList{"Radio", 70000}));
    EXPECT_EQ(list.WordTotal(), 70001);
    EXPECT_EQ(list.Threshold(), 70001 / 6 + 10);
    EXPECT_TRUE(list.IsFrequent("Radio"));
    EXPECT_FALSE(list.IsFrequent("Frozen"));
}

} // namespace
} // namespace quillon
