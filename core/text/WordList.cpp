#include "core/text/WordList.h"

#include "core/text/CharCase.h"

#include <utility>

namespace quillon {

namespace {

// Hoare partition of list[lo..hi] around p, descending; leaves i and j as the quicksort's
// recursion bounds.
void Partition(std::vector<TWordList>& list, std::ptrdiff_t lo, std::ptrdiff_t hi,
               std::ptrdiff_t& i, std::ptrdiff_t& j) {
    std::ptrdiff_t mid = (lo + hi) / 2;
    if ((lo + hi) % 2 != 0 && mid % 2 != 0) ++mid; // x.5 goes to the even neighbour
    const std::uint32_t p = list[static_cast<std::size_t>(mid)].Count;
    i = lo;
    j = hi;
    if (j < i) return;
    auto count = [&](std::ptrdiff_t k) { return list[static_cast<std::size_t>(k)].Count; };
    do {
        while (count(i) > p) ++i;
        while (count(j) < p) --j;
        if (i <= j) {
            std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
}

} // namespace

void SortWordList(std::vector<TWordList>& list, std::ptrdiff_t lo, std::ptrdiff_t hi) {
    // The two stretches left by a partition are disjoint, so sorting the smaller one by
    // recursion and the larger one in this loop gives the same order with a bounded stack.
    for (;;) {
        std::ptrdiff_t i = 0;
        std::ptrdiff_t j = 0;
        Partition(list, lo, hi, i, j);
        if (j - lo < hi - i) {
            if (lo < j) SortWordList(list, lo, j);
            if (!(i < hi)) return;
            lo = i;
        } else {
            if (i < hi) SortWordList(list, i, hi);
            if (!(lo < j)) return;
            hi = j;
        }
    }
}

std::int64_t AutoFilterThreshold(std::int64_t wordTotal, std::size_t entryCount,
                                 int autoFilterPos) {
    // Exact rational arithmetic: W / (2N) + (100 - P) / 3 = (3W + 2N (100 - P)) / (6N),
    // so a sum that is a whole number is never truncated to the one below by rounding.
    const auto n = static_cast<std::int64_t>(entryCount == 0 ? 1 : entryCount);
    const std::int64_t numerator = 3 * wordTotal + 2 * n * (100 - autoFilterPos);
    return numerator / (6 * n); // truncates toward zero, also for a negative sum
}

std::size_t FrequentWordCount(const std::vector<TWordList>& sorted, std::int64_t threshold) {
    std::size_t f = 0;
    while (f < sorted.size() && static_cast<std::int64_t>(sorted[f].Count) >= threshold) ++f;
    return f;
}

TAutoFilterList::TAutoFilterList() : wordList_(1) {}

void TAutoFilterList::AddWord(std::string_view word) {
    if (word.empty()) return; // no word; the empty entry must keep its count 0
    ++wordTotal_;
    auto it = index_.find(word);
    if (it != index_.end()) {
        ++wordList_[it->second].Count;
        return;
    }
    index_.emplace(std::string(word), wordList_.size());
    wordList_.push_back({std::string(word), 1});
}

void TAutoFilterList::CountWords(const TRecordList& records) {
    for (const TrdsData& r : records)
        ForEachWord(r.RadioText, [&](std::string_view w) { AddWord(w); });
}

void TAutoFilterList::SelectFrequentWords(int autoFilterPos) {
    index_.clear(); // positions change with the sort
    SortWordList(wordList_, 0, static_cast<std::ptrdiff_t>(wordList_.size()) - 1);
    threshold_ = AutoFilterThreshold(wordTotal_, wordList_.size(), autoFilterPos);
    frequentWordCount_ = quillon::FrequentWordCount(wordList_, threshold_);
    frequent_.clear();
    for (std::size_t k = 0; k < frequentWordCount_; ++k)
        if (!wordList_[k].Text.empty()) frequent_.insert(wordList_[k].Text);
}

bool TAutoFilterList::IsFrequent(std::string_view word) const {
    return frequent_.find(word) != frequent_.end();
}

TAutoFilterList BuildAutoFilterList(const TRecordList& records, int autoFilterPos) {
    TAutoFilterList list;
    list.CountWords(records);
    list.SelectFrequentWords(autoFilterPos);
    return list;
}

} // namespace quillon
