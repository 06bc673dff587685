// Entry filter: filter list, repeats, similar combinations, frequent words.
#include "core/text/EntryFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(EntryFilter, FilterMatches) {
    EXPECT_TRUE(FilterMatches("werbung", "WERBUNG jetzt", false));
    EXPECT_FALSE(FilterMatches("werbung", "WERBUNG jetzt", true));
    EXPECT_TRUE(FilterMatches("\xC4rger", "viel \xE4rger", false)); // Ä matches ä
    EXPECT_FALSE(FilterMatches("\xC4rger", "viel \xE4rger", true));
    EXPECT_TRUE(FilterMatches(" ", "zwei Worte", true));
    EXPECT_FALSE(FilterMatches(" ", "einWort", true));
    EXPECT_FALSE(FilterMatches("", "anything", false));
}

TEST(EntryFilter, SimilarityScore) {
    struct Case {
        const char* previous;
        const char* next;
        int score;
    };
    const Case cases[] = {
        {"Radio ABC", "Radio XYZ", 50}, // nP = nN = 2, m = 1, half = 2
        {"Radiosender", "Radio", 100},  // a new word inside a previous word matches
        {"Radio", "Radiosender", 0},    // but not the other way round
        {"", "Radio", 0},               // an empty text is one empty word
        {"Radio", "", 0},
        {"", "", 0},
        {"a b c", "a b c", 100},
        {"Radio", "Radio Radio Radio", 150}, // repeated matches score above 100
        {"ab", "ab cd ef gh", 40},
        // 200 m / (nP + nN) = 12.5 rounds to 12, 37.5 to 38 (halves go to the even side).
        {"a", "a b c d e f g h i j k l m n o", 12},
        {"a b c", "a b c d e f g h i j k l m", 38},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SimilarityScore(c.previous, c.next), c.score)
            << '"' << c.previous << "\" / \"" << c.next << '"';

    EXPECT_TRUE(IsSimilar("Radio ABC", "Radio XYZ", 0));
    EXPECT_TRUE(IsSimilar("Radio ABC", "Radio XYZ", 49));
    EXPECT_FALSE(IsSimilar("Radio ABC", "Radio XYZ", 50));
    EXPECT_TRUE(IsSimilar("Radio", "Radio Radio", 100)); // position 100 does not switch it off
}

TEST(EntryFilter, RecordingIsLongOnlyAfterTheMinutes) {
    EXPECT_FALSE(RecordingIsLong({}, 30));
    EXPECT_FALSE(RecordingIsLong({{"a", 1800000, {}}}, 30)); // exactly 30:00.000
    EXPECT_TRUE(RecordingIsLong({{"a", 1800001, {}}}, 30));
    EXPECT_FALSE(RecordingIsLong({{"a", 9999999, {}}, {"b", 1200000, {}}}, 30)); // last counts
    EXPECT_TRUE(RecordingIsLong({{"a", 1, {}}}, 0));
}

std::vector<std::string> Accepted(TEntryFilter& filter, const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts)
        if (filter.AcceptEntry(t)) out.push_back(t);
    return out;
}

TEST(EntryFilter, RepeatsCompareWithTheLastAcceptedText) {
    TOptions o;
    o.FilterList = {"B"};
    o.MatchCase = true;
    TEntryFilter filter(o, false, nullptr);
    // B is rejected by the filter list, so the second A repeats the last accepted A.
    EXPECT_EQ(Accepted(filter, {"A", "B", "A", "C", "A"}),
              (std::vector<std::string>{"A", "C", "A"}));
    EXPECT_EQ(filter.LastText(), "A");
    filter.Reset();
    EXPECT_TRUE(filter.AcceptEntry("A"));
}

TEST(EntryFilter, RepeatsAndSimilarCombinations) {
    const std::vector<std::string> texts{"Radio ABC", "Radio ABC", "Radio ABC"};
    TOptions o; // repeats suppressed by default
    TEntryFilter hide(o, false, nullptr);
    EXPECT_EQ(Accepted(hide, texts).size(), 1u);

    o.Successive = false;
    o.Similar = true;
    o.SimilarPos = 0;
    TEntryFilter similar(o, false, nullptr);
    EXPECT_EQ(Accepted(similar, texts).size(), 1u);

    o.Similar = false;
    TEntryFilter none(o, false, nullptr);
    EXPECT_EQ(Accepted(none, texts).size(), 3u);

    // The first text is compared with the empty text: only an empty one is a repeat.
    TOptions d;
    TEntryFilter first(d, false, nullptr);
    EXPECT_FALSE(first.AcceptEntry(""));
    EXPECT_TRUE(first.AcceptEntry("x"));
    EXPECT_TRUE(first.AcceptEntry(""));
}

TEST(EntryFilter, FilterListFollowsCaseOption) {
    TOptions o;
    o.FilterList = {"werbung", " "};
    TEntryFilter ignoreCase(o, false, nullptr);
    EXPECT_FALSE(ignoreCase.AcceptEntry("WERBUNG"));
    EXPECT_FALSE(ignoreCase.AcceptEntry("zwei Worte")); // the blank entry
    o.MatchCase = true;
    TEntryFilter matchCase(o, false, nullptr);
    EXPECT_TRUE(matchCase.AcceptEntry("WERBUNG"));
    o.UseFilterlist = false;
    TEntryFilter off(o, false, nullptr);
    EXPECT_TRUE(off.AcceptEntry("werbung"));
}

// Frequent words "Radio" and "Hits" (20 each, threshold 15), "Frozen" once.
TAutoFilterList RadioHits() {
    TRecordList records(20, TrdsData{"Radio Hits", 0, {}});
    records.push_back({"Frozen", 0, {}});
    return BuildAutoFilterList(records, 70);
}

TEST(EntryFilter, FrequentWordsRuleOnLongRecordings) {
    const TAutoFilterList words = RadioHits();
    ASSERT_TRUE(words.IsFrequent("Radio"));
    ASSERT_TRUE(words.IsFrequent("Hits"));
    ASSERT_FALSE(words.IsFrequent("Frozen"));

    TOptions o;
    o.Successive = false;
    TEntryFilter longRec(o, true, &words);
    EXPECT_FALSE(longRec.AcceptEntry("Radio Hits"));
    EXPECT_TRUE(longRec.AcceptEntry("Radio Hits Frozen")); // the last word is checked too
    EXPECT_FALSE(longRec.AcceptEntry("100.5"));            // no words at all
    EXPECT_TRUE(longRec.AcceptEntry("RADIO"));             // words compare case-sensitively

    TEntryFilter shortRec(o, false, &words);
    EXPECT_TRUE(shortRec.AcceptEntry("Radio Hits"));
    EXPECT_TRUE(shortRec.AcceptEntry("100.5"));
}

TEST(EntryFilter, OnlyAutoDropsTheFilterListForLongRecordings) {
    const TAutoFilterList words = RadioHits();
    TOptions o;
    o.FilterList = {"Frozen"};
    o.OnlyAuto = true;
    TEntryFilter longRec(o, true, &words);
    EXPECT_TRUE(longRec.AcceptEntry("Radio Frozen"));
    TEntryFilter shortRec(o, false, &words);
    EXPECT_FALSE(shortRec.AcceptEntry("Radio Frozen"));
    o.AutoFilter = false; // without the automatic filter the filter list stays on
    TEntryFilter noAuto(o, true, nullptr);
    EXPECT_FALSE(noAuto.AcceptEntry("Radio Frozen"));
}

} // namespace
} // namespace quillon
