/*
 * Finds text in lines without regard to ASCII case. Both public functions fold the search text
 * once and leave the comparison to ContainsFolded, which folds the line character by character and
 * so needs no copy of it.
 */
#include "core/text/Search.h"

#include "core/text/CharCase.h"

#include <algorithm>

namespace quillon {

namespace {

// Whether the already folded needle occurs in line folded on the fly.
bool ContainsFolded(std::string_view line, std::string_view foldedNeedle) {
    // std::search reports an empty needle as found at the start, so it must be refused here.
    if (foldedNeedle.empty() || foldedNeedle.size() > line.size()) return false;
    // Just the line's side is folded; a capital letter left in the needle would match nothing.
    auto eq = [](char a, char b) { return LowerCaseAscii(a) == b; };
    return std::search(line.begin(), line.end(), foldedNeedle.begin(), foldedNeedle.end(), eq) !=
           line.end();
}

} // namespace

bool LineContains(std::string_view line, std::string_view text) {
    return ContainsFolded(line, LowerCaseAscii(text));
}

std::vector<int> FindHits(const std::vector<std::string>& lines, std::string_view text) {
    std::vector<int> hits;
    const std::string needle = LowerCaseAscii(text);
    for (std::size_t n = 0; n < lines.size(); ++n)
        if (ContainsFolded(lines[n], needle)) hits.push_back(static_cast<int>(n));
    return hits;
}

} // namespace quillon
