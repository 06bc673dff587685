// Character sets of the generator: UTF-8 input, Windows-1252 as receivers report text, and the
// RDS character codes that travel in RadioText.
#include "tools/rdsgen/RdsGen.h"

#include <array>
#include <cctype>

namespace quillon::rdsgen {
namespace {

// Unicode code points of Windows-1252 0x80..0x9F (0 where the code page leaves a gap).
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Receiver translation of RDS codes 0x80..0xFF into Windows-1252.
constexpr std::array<std::uint8_t, 128> kRdsToCp1252 = {
    0xE1, 0xE0, 0xE9, 0xE8, 0xED, 0xEC, 0xF3, 0xF2, 0xFA, 0xF9, 0xD1, 0xC7, 0x53, 0xDF, 0x2A, 0x2A,
    0xE2, 0xE4, 0xEA, 0xEB, 0xEE, 0xEF, 0xF4, 0xF6, 0xFB, 0xFC, 0xF1, 0xE7, 0x73, 0x71, 0x31, 0x69,
    0xAA, 0x61, 0xA9, 0x89, 0x47, 0x65, 0x6E, 0xF5, 0x2A, 0x80, 0xA3, 0x24, 0x2D, 0x7C, 0x2D, 0x7C,
    0xBA, 0xB9, 0xB2, 0xB3, 0xB1, 0x69, 0x6E, 0xFC, 0xB5, 0xBF, 0xF7, 0xB0, 0xBC, 0xBD, 0xBE, 0xA7,
    0xC1, 0xC0, 0xC9, 0xC8, 0xCD, 0xCC, 0xD3, 0xD2, 0xDA, 0xD9, 0x52, 0x43, 0x53, 0x8E, 0x44, 0x4C,
    0xC2, 0xC4, 0xCA, 0xCB, 0xCE, 0xCF, 0xD4, 0xD6, 0xDB, 0xDC, 0x72, 0x63, 0x73, 0x9E, 0x64, 0x6C,
    0xC3, 0xC5, 0xC6, 0x8C, 0x79, 0xDD, 0xD5, 0xD8, 0xDE, 0x4E, 0x52, 0x43, 0x53, 0x5A, 0x54, 0xF5,
    0xE3, 0xE5, 0xE6, 0x9C, 0x77, 0xFD, 0xF5, 0xF8, 0xFE, 0x6E, 0x72, 0x63, 0x73, 0x7A, 0x74, 0x20};

// The position in this table is the content type code: ContentTypeCode returns the index of a
// match and ContentTypeName indexes with the code, so entries must keep their order. The spelling
// counts as well, since it is both what scripts are matched against, ignoring case, and what the
// manifest prints.
constexpr std::array<const char*, 64> kContentTypeNames = {"Nothing",
                                                           "ItemTitle",
                                                           "ItemAlbum",
                                                           "ItemTracknumber",
                                                           "ItemArtist",
                                                           "ItemKomposition",
                                                           "ItemMovement",
                                                           "ItemConductor",
                                                           "ItemComposer",
                                                           "ItemBand",
                                                           "ItemComment",
                                                           "ItemGenre",
                                                           "InfoNews",
                                                           "InfoNewsLocal",
                                                           "InfoStockmarket",
                                                           "InfoSport",
                                                           "InfoLottery",
                                                           "InfoHoroscope",
                                                           "InfoDailyDiversion",
                                                           "InfoHealth",
                                                           "InfoEvent",
                                                           "InfoSzene",
                                                           "InfoCinema",
                                                           "InfoTV",
                                                           "InfoDateTime",
                                                           "InfoWeather",
                                                           "InfoAlarm",
                                                           "InfoAdvertisement",
                                                           "InfoOther",
                                                           "StationnameLong",
                                                           "ProgrmNow",
                                                           "ProgramNext",
                                                           "ProgramPart",
                                                           "ProgramHost",
                                                           "ProgramEditorialStaff",
                                                           "ProgramRadio",
                                                           "ProgramHomepage",
                                                           "PhoneHotline",
                                                           "PhoneStudio",
                                                           "PhoneOther",
                                                           "SMSStudio",
                                                           "SMSOther",
                                                           "EmailHotline",
                                                           "EmailStudio",
                                                           "EmailOther",
                                                           "MMSOther",
                                                           "Chat",
                                                           "ChatCenter",
                                                           "VoteQuestion",
                                                           "VoteCenter",
                                                           "empty0",
                                                           "empty1",
                                                           "empty2",
                                                           "empty3",
                                                           "empty4",
                                                           "empty5",
                                                           "empty6",
                                                           "empty7",
                                                           "empty8",
                                                           "Place",
                                                           "Appointment",
                                                           "Hotline",
                                                           "Identifier",
                                                           "Purchase"};

// Decodes one UTF-8 sequence at s[i]; malformed bytes yield U+FFFD and advance by one.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Number of continuation bytes announced by the lead byte. A stray continuation byte such as
    // 0x80, or a byte from 0xF8 up, gives -1.
    int extra = b0 < 0x80             ? 0
                : (b0 & 0xE0) == 0xC0 ? 1
                : (b0 & 0xF0) == 0xE0 ? 2
                : (b0 & 0xF8) == 0xF0 ? 3
                                      : -1;
    // The negative case has to be tested first, because the cast would turn -1 into a huge offset.
    // The second test catches a sequence cut off by the end of the string: a lone 0xC3 at the end
    // has extra 1 and i + 1 == s.size().
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For C3 A9 this gives 3, and the loop then makes (3 << 6) | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Stepping over the lead byte alone lets the byte that broke the sequence be decoded
            // afresh: C3 41 yields U+FFFD and then 'A'.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Windows-1252 code of a code point, or -1.
int Cp1252Code(char32_t cp) {
    // Code points 0x80..0x9F must not pass through here, because Windows-1252 uses those byte
    // values for other characters. They go on to the table search, find nothing and end as -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t k = 0; k < kCp1252High.size(); ++k)
        if (kCp1252High[k] != 0 && kCp1252High[k] == cp) return static_cast<int>(0x80 + k);
    return -1;
}

// Writes one to three bytes, so cp must stay below 0x10000. Utf8FromCp1252 keeps to this, as its
// largest value is U+2122 from kCp1252High.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters where char is signed: std::tolower is undefined for
    // negative values other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// Gives one output byte per decoded code point. Malformed input does not fail: its U+FFFD has no
// Windows-1252 code and comes out as '?'.
std::string Cp1252FromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // NextCodePoint moves i forward by at least one on every path, which is what ends this loop.
    for (std::size_t i = 0; i < utf8.size();) {
        const int code = Cp1252Code(NextCodePoint(utf8, i));
        out += code < 0 ? '?' : static_cast<char>(code);
    }
    return out;
}

std::string Utf8FromCp1252(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size() + cp1252.size() / 4);
    for (char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        char32_t cp = b;
        // A byte in a code page gap keeps its own value as code point, so 0x81 becomes U+0081.
        // That does not survive a round trip, as Cp1252FromUtf8 turns U+0081 into '?'.
        if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] != 0) cp = kCp1252High[b - 0x80];
        AppendUtf8(out, cp);
    }
    return out;
}

// The table covers all 128 codes from 0x80 up, so the index needs no range check.
char Cp1252FromRds(std::uint8_t code) {
    return code < 0x80 ? static_cast<char>(code) : static_cast<char>(kRdsToCp1252[code - 0x80]);
}

// Goes through Windows-1252 and then searches the receiver's table backwards, so a character is
// encoded only if a receiver would show that same character. The euro sign becomes 0x80 and then
// RDS code 0xA9.
std::string RdsFromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const int code = Cp1252Code(NextCodePoint(utf8, i));
        if (code >= 0 && code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        // Stays '?' both for code points outside Windows-1252 and for Windows-1252 characters that
        // the table does not contain, such as 0xAE.
        char rds = '?';
        if (code >= 0x80) {
            for (std::size_t k = 0; k < kRdsToCp1252.size(); ++k) {
                // The first match wins where several RDS codes show the same character: 0xFC
                // stands at 0x99 and at 0xB7, and 0x99 is sent.
                if (kRdsToCp1252[k] == code) {
                    rds = static_cast<char>(0x80 + k);
                    break;
                }
            }
        }
        out += rds;
    }
    return out;
}

// Cleans in a single pass, so blanks are judged against what has already been kept. "  Queen", a
// 0x0A, " - X", a 0x0D and "zz" come out as "Queen - X".
std::string ReceivedRadioText(std::string_view rdsChars) {
    std::string out;
    for (char raw : rdsChars) {
        const auto c = static_cast<unsigned char>(raw);
        if (c == 0x0D) break;
        // Has to come before the control code rule below, which would make a space of it. Dropped
        // here, it leaves its neighbours joined.
        if (c == 0x1F) continue;
        const char shown = c < 0x20 ? ' ' : Cp1252FromRds(c);
        // Tests the translated character, so control codes and RDS code 0xFF, which the table maps
        // to a space, collapse like ordinary blanks.
        if (shown == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += shown;
        // The limit counts characters kept, not characters received. The trim below can still
        // shorten the result to 63 when the last one kept is a space.
        if (out.size() == 64) break;
    }
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20) out.pop_back();
    return out;
}

// Tries the short aliases, then a decimal code, then the table. The result is 0..63, or -1, which
// the script parser reports as an unknown type.
int ContentTypeCode(std::string_view name) {
    std::string key = Lower(name);
    // An empty key would otherwise count as all digits and make std::stoi throw.
    if (key.empty()) return -1;
    if (key == "title") return 1;
    if (key == "album") return 2;
    if (key == "artist") return 4;
    bool digits = true;
    for (char c : key) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) {
        // Bounding the length keeps std::stoi from overflowing; it also rejects padded forms such
        // as "001".
        if (key.size() > 2) return -1;
        const int code = std::stoi(key);
        return code < 64 ? code : -1;
    }
    // Removed only after the aliases and numbers were tried, so the prefix works with table names
    // alone: "rtpItemTitle" gives 1, while "rtpTitle" and "rtp5" give -1.
    if (key.rfind("rtp", 0) == 0) key.erase(0, 3);
    for (std::size_t k = 0; k < kContentTypeNames.size(); ++k)
        if (Lower(kContentTypeNames[k]) == key) return static_cast<int>(k);
    return -1;
}

std::string ContentTypeName(int code) {
    // A code without a name is printed as its number, which also keeps the table index in range.
    if (code < 0 || code >= 64) return std::to_string(code);
    return kContentTypeNames[static_cast<std::size_t>(code)];
}

} // namespace quillon::rdsgen
