// Search over the list's lines: only the ASCII letters are compared without case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// True when text occurs in line, A-Z folded to a-z in both. An empty text occurs nowhere.
bool LineContains(std::string_view line, std::string_view text);

// The zero-based numbers of the lines that contain text, ascending.
std::vector<int> FindHits(const std::vector<std::string>& lines, std::string_view text);

} // namespace quillon
