// Windows-1252 case mapping and the splitting of texts into words.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Lower case of one Windows-1252 byte as the ANSI code page maps it: A-Z, À-Þ except ×,
// and Š Œ Ž Ÿ. Every other byte stays as it is.
char LowerCase1252(char c);
std::string LowerCase1252(std::string_view s);

// Lower case that changes only the ASCII letters A-Z.
inline char LowerCaseAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string LowerCaseAscii(std::string_view s);

// A word is a maximal run of ASCII letters; everything else, umlauts included, separates words.
inline bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Calls f(std::string_view) for every word of text, in text order.
template <typename F> void ForEachWord(std::string_view text, F&& f) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && !IsWordChar(text[i])) ++i;
        const std::size_t start = i;
        while (i < n && IsWordChar(text[i])) ++i;
        if (i > start) f(text.substr(start, i - start));
    }
}

// The words of text, as views into it.
std::vector<std::string_view> SplitWords(std::string_view text);

} // namespace quillon
