/*
 * Converts between Windows-1252 and UTF-8 by way of Unicode code points. Towards UTF-8 each byte
 * passes through ToUnicode and AppendUtf8. On the way back Utf8SequenceLength checks a sequence
 * before Utf8ToCp1252 decodes it, and FromUnicode finds the byte. Any Windows-1252 text survives
 * the trip to UTF-8 and back unchanged, because the undefined codes keep their own number in both
 * directions.
 */
#include "core/text/Cp1252.h"

#include <cstdint>

namespace quillon {

namespace {

// Unicode code points of 0x80..0x9F; 0 where Windows-1252 leaves the code undefined.
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char32_t ToUnicode(std::uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80] ? kHigh[c - 0x80] : c;
    return c;
}

// Writes three bytes at most, so cp must be below 0x10000; the largest value ToUnicode gives is
// 0x2122. The euro sign U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

char FromUnicode(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    // The position in the table gives the byte: U+20AC is found at 0 and becomes 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == cp) return static_cast<char>(0x80 + i);
    if (cp >= 0x80 && cp < 0xA0) return static_cast<char>(cp); // the undefined codes map back
    return '?';
}

} // namespace

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char ch : text) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(ch)));
    return out;
}

// at must be less than text.size(), since the lead byte is read before any check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto c = static_cast<std::uint8_t>(text[at]);
    // 0xC0 and 0xC1 could start nothing but overlong forms, and lead bytes from 0xF5 lie beyond
    // Unicode. A continuation byte (0x80 to 0xBF) also gives 0 here.
    const std::size_t length = c < 0x80                ? 1
                               : c >= 0xC2 && c < 0xE0 ? 2
                               : (c & 0xF0) == 0xE0    ? 3
                               : c >= 0xF0 && c < 0xF5 ? 4
                                                       : 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // within bounds.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<std::uint8_t>(text[at + k]) & 0xC0) != 0x80) return 0;
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    const auto second = static_cast<std::uint8_t>(length > 1 ? text[at + 1] : 0);
    // The second byte settles these cases: E0 9F BF would be U+07FF, which fits in two bytes, ED
    // A0 80 the surrogate U+D800, and F4 90 80 80 U+110000.
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second >= 0xA0) ||
        (c == 0xF0 && second < 0x90) || (c == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

std::string ValidUtf8(std::string_view text, std::string_view replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out += replacement;
            // Moving on by a single byte lets the next valid character be found: E2 82 41 gives
            // two replacements and then "A".
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            out.push_back('?');
            ++i;
            continue;
        }
        const auto c = static_cast<std::uint8_t>(text[i]);
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. C3 A4 starts with 3, and the loop makes it 0xE4 (ä).
        char32_t cp = length == 1 ? c : (c & (0x7F >> length));
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
        out.push_back(FromUnicode(cp));
        i += length;
    }
    return out;
}

} // namespace quillon
