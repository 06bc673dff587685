// The automatic filter list: the words of a recording's RadioTexts counted, sorted by
// frequency and cut at a threshold; texts made only of frequent words are dropped.
#pragma once

#include "core/rds/RdsData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillon {

// One entry of the list: a word and the number of its occurrences.
// Count is 32 bits wide instead of 16: a word that occurs more than 65 535 times keeps its
// true count (it neither wraps to a small number nor saturates), so it stays frequent and
// the threshold rule is applied unchanged.
struct TWordList {
    std::string Text;
    std::uint32_t Count = 0;

    bool operator==(const TWordList&) const = default;
};

// Sorts list[lo..hi] by descending Count: a quicksort whose pivot is the entry at
// (lo + hi) / 2 with an exact half rounded to the even index.
void SortWordList(std::vector<TWordList>& list, std::ptrdiff_t lo, std::ptrdiff_t hi);

// T = WordTotal / (2 N) + (100 - P) / 3, truncated toward zero.
std::int64_t AutoFilterThreshold(std::int64_t wordTotal, std::size_t entryCount, int autoFilterPos);

// The number of leading entries of a sorted list whose Count is at least the threshold.
std::size_t FrequentWordCount(const std::vector<TWordList>& sorted, std::int64_t threshold);

class TAutoFilterList {
public:
    // The list starts with one empty entry; it never matches a word but counts in N.
    TAutoFilterList();

    // Counts one occurrence of word; an empty string is no word and is ignored.
    void AddWord(std::string_view word);
    // Counts every word of every record's RadioText.
    void CountWords(const TRecordList& records);
    // Sorts the list and takes the entries at or above the threshold as the frequent words.
    void SelectFrequentWords(int autoFilterPos);

    // True when word is one of the frequent words (case-sensitive).
    bool IsFrequent(std::string_view word) const;

    const std::vector<TWordList>& WordList() const { return wordList_; }
    std::int64_t WordTotal() const { return wordTotal_; }
    std::int64_t Threshold() const { return threshold_; }
    std::size_t FrequentWordCount() const { return frequentWordCount_; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<TWordList> wordList_;
    std::unordered_map<std::string, std::size_t, THash, std::equal_to<>> index_;
    std::unordered_set<std::string, THash, std::equal_to<>> frequent_;
    std::int64_t wordTotal_ = 0;
    std::int64_t threshold_ = 0;
    std::size_t frequentWordCount_ = 0;
};

// Counts the words of the records and selects the frequent ones for the slider position.
TAutoFilterList BuildAutoFilterList(const TRecordList& records, int autoFilterPos);

} // namespace quillon
