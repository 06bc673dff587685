// Text split into its lines, whatever line ends it uses.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Splits text into lines at CR LF, LF or CR; a text without any line gives one empty line.
std::vector<std::string> SplitLines(const std::string& text);

} // namespace quillon
