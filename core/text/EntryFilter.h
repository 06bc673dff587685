// The entry filter: decides record by record whether a RadioText becomes a line of the list.
#pragma once

#include "core/rds/RdsData.h"
#include "core/settings/Options.h"
#include "core/text/WordList.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// True when the last record arrives strictly after the given number of minutes.
bool RecordingIsLong(const TRecordList& records, int minute);

// True when entry occurs in text; without matchCase both are compared in Windows-1252
// lower case. An empty entry never matches.
bool FilterMatches(std::string_view entry, std::string_view text, bool matchCase);

// Share of the new text's words found inside words of the previous text, in percent of the
// mean word count, rounded half to even. A text without words counts as one empty word.
int SimilarityScore(std::string_view previous, std::string_view next);

// True when SimilarityScore is strictly greater than the slider position (0..100).
bool IsSimilar(std::string_view previous, std::string_view next, int similarPos);

// Applies the filter list, repeat suppression, similar combinations and the automatic
// filter list to texts in recording order, remembering the last accepted text.
class TEntryFilter {
public:
    // autoFilter holds the frequent words (not copied; it must outlive the filter). Without
    // it a long recording loses under that rule only the texts that have no words.
    TEntryFilter(const TOptions& options, bool recordingIsLong, const TAutoFilterList* autoFilter);

    // True when text becomes a line; it is then the new LastText.
    bool AcceptEntry(const std::string& text);

    const std::string& LastText() const { return lastText_; }
    // Forgets the last accepted text, as at the start of a build.
    void Reset() { lastText_.clear(); }

private:
    bool OnlyFrequentWords(std::string_view text) const;

    std::vector<std::string> filterList_; // in lower case when the case is ignored
    bool useFilterList_ = false;
    bool matchCase_ = false;
    bool hideRepeats_ = false;
    bool similar_ = false;
    int similarPos_ = 0;
    bool autoFilterApplies_ = false;
    const TAutoFilterList* autoFilter_ = nullptr;
    std::string lastText_;
};

} // namespace quillon
