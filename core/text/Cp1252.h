// Conversion between Windows-1252 (the core's text) and UTF-8 (terminals, Qt, JSON).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

std::string Cp1252ToUtf8(const std::string& text);
// Characters that Windows-1252 cannot hold become '?'; invalid UTF-8 bytes too.
std::string Utf8ToCp1252(const std::string& text);

// The length of the whole UTF-8 sequence that starts at text[at]: 1 to 4 bytes, or 0 when the
// bytes there begin none (also an overlong form, a surrogate, or beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// text with every byte that begins no whole UTF-8 sequence replaced by `replacement`.
std::string ValidUtf8(std::string_view text, std::string_view replacement = "\uFFFD");

} // namespace quillon
