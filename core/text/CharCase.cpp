/*
 * Folds text to lower case and splits it into words. The Windows-1252 functions look each byte up
 * in a table built at compile time, while the ASCII one and SplitWords apply the header's inline
 * functions. Folding replaces bytes one for one, so positions in the result match the source.
 */
#include "core/text/CharCase.h"

#include <array>

namespace quillon {

namespace {

constexpr std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
    // In this range lower case lies 32 higher: 0xC4 (Ä) becomes 0xE4 (ä).
    for (int c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) t[c] = static_cast<unsigned char>(c + 32); // × has no lower case
    t[0x8A] = 0x9A;                                               // Š
    t[0x8C] = 0x9C;                                               // Œ
    t[0x8E] = 0x9E;                                               // Ž
    t[0x9F] = 0xFF;                                               // Ÿ
    return t;
}

constexpr std::array<unsigned char, 256> kLowerTable = MakeLowerTable();

} // namespace

char LowerCase1252(char c) {
    // char may be signed, and 0xC4 would then be the index -60 without the cast.
    return static_cast<char>(kLowerTable[static_cast<unsigned char>(c)]);
}

std::string LowerCase1252(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerCase1252(c);
    return r;
}

std::string LowerCaseAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = LowerCaseAscii(c);
    return r;
}

// The views point into the caller's buffer, which must outlive them.
std::vector<std::string_view> SplitWords(std::string_view text) {
    std::vector<std::string_view> words;
    ForEachWord(text, [&](std::string_view w) { words.push_back(w); });
    return words;
}

} // namespace quillon
