// Windows-1252 text: words as runs of ASCII letters, lower case of the code page.
#include "core/text/CharCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view w : SplitWords(text)) out.emplace_back(w);
    return out;
}

TEST(CharCase, WordsAreRunsOfAsciiLetters) {
    // "Müller" and "Grüße" in Windows-1252: ü = 0xFC, ß = 0xDF.
    EXPECT_EQ(Words("M\xFCller"), (std::vector<std::string>{"M", "ller"}));
    EXPECT_EQ(Words("Gr\xFC\xDF"
                    "e"),
              (std::vector<std::string>{"Gr", "e"}));
    EXPECT_EQ(Words("  Radio 21.5-Hits!NOW2day"),
              (std::vector<std::string>{"Radio", "Hits", "NOW", "day"}));
    EXPECT_TRUE(Words("").empty());
    EXPECT_TRUE(Words("100.5 - ").empty());
}

TEST(CharCase, LowerCase1252MapsTheAnsiCodePage) {
    EXPECT_EQ(LowerCase1252("ABC xyz 09"), "abc xyz 09");
    // À..Þ shift by 0x20, except × (0xD7); ß (0xDF) has no upper case and stays.
    EXPECT_EQ(LowerCase1252("\xC0\xC4\xD6\xD7\xDC\xDE\xDF"), "\xE0\xE4\xF6\xD7\xFC\xFE\xDF");
    // Š Œ Ž Ÿ
    EXPECT_EQ(LowerCase1252("\x8A\x8C\x8E\x9F"), "\x9A\x9C\x9E\xFF");
    // Other bytes stay: € (0x80), the lower-case letters themselves, ÷ (0xF7).
    EXPECT_EQ(LowerCase1252("\x80\x9A\xE4\xF7"), "\x80\x9A\xE4\xF7");
    EXPECT_EQ(LowerCaseAscii("\xC4rger ABC"), "\xC4rger abc");
}

} // namespace
} // namespace quillon
