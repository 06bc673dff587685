#include "core/text/EntryFilter.h"

#include "core/text/CharCase.h"

#include <cstdint>

namespace quillon {

bool RecordingIsLong(const TRecordList& records, int minute) {
    if (records.empty()) return false;
    return records.back().PlayTime > static_cast<std::int64_t>(minute) * 60000;
}

bool FilterMatches(std::string_view entry, std::string_view text, bool matchCase) {
    if (entry.empty()) return false;
    if (matchCase) return text.find(entry) != std::string_view::npos;
    return LowerCase1252(text).find(LowerCase1252(entry)) != std::string::npos;
}

int SimilarityScore(std::string_view previous, std::string_view next) {
    int nP = 0;
    ForEachWord(previous, [&](std::string_view) { ++nP; });
    int nN = 0;
    int m = 0;
    // A word is all letters, so where it occurs inside the previous text it lies within
    // one of that text's words: searching the whole text is the same as searching each word.
    ForEachWord(next, [&](std::string_view w) {
        ++nN;
        if (previous.find(w) != std::string_view::npos) ++m;
    });
    if (nP == 0) nP = 1;
    if (nN == 0) nN = 1;
    // m / ((nP + nN) / 2) * 100 = 200 m / (nP + nN), rounded half to even in exact
    // integer arithmetic so that a true half is recognised as one.
    const int n = nP + nN;
    const int q = 200 * m / n;
    const int r2 = 2 * (200 * m % n);
    if (r2 > n || (r2 == n && q % 2 != 0)) return q + 1;
    return q;
}

bool IsSimilar(std::string_view previous, std::string_view next, int similarPos) {
    return SimilarityScore(previous, next) > similarPos;
}

TEntryFilter::TEntryFilter(const TOptions& options, bool recordingIsLong,
                           const TAutoFilterList* autoFilter)
    : matchCase_(options.MatchCase), hideRepeats_(options.Successive), similar_(options.Similar),
      similarPos_(options.SimilarPos), autoFilterApplies_(options.AutoFilter && recordingIsLong),
      autoFilter_(autoFilter) {
    // Long recordings may rely on the automatic filter list alone.
    useFilterList_ =
        options.UseFilterlist && !(options.AutoFilter && options.OnlyAuto && recordingIsLong);
    if (useFilterList_) {
        for (const std::string& entry : options.FilterList) {
            if (entry.empty()) continue;
            filterList_.push_back(matchCase_ ? entry : LowerCase1252(entry));
        }
    }
}

bool TEntryFilter::OnlyFrequentWords(std::string_view text) const {
    bool onlyFrequent = true;
    ForEachWord(text, [&](std::string_view w) {
        if (onlyFrequent && !(autoFilter_ && autoFilter_->IsFrequent(w))) onlyFrequent = false;
    });
    return onlyFrequent; // also for a text without words
}

bool TEntryFilter::AcceptEntry(const std::string& text) {
    if (!filterList_.empty()) {
        const std::string folded = matchCase_ ? std::string() : LowerCase1252(text);
        const std::string& subject = matchCase_ ? text : folded;
        for (const std::string& entry : filterList_)
            if (subject.find(entry) != std::string::npos) return false;
    }
    if (hideRepeats_ && text == lastText_) return false;
    if (similar_ && IsSimilar(lastText_, text, similarPos_)) return false;
    if (autoFilterApplies_ && OnlyFrequentWords(text)) return false;
    lastText_ = text;
    return true;
}

} // namespace quillon
