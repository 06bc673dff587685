/*
 * Walks the message elements of a UECP frame and decodes two kinds, RadioText and RT+; the others
 * are stepped over by a length table. A RadioText message is kept twice, as received and cleaned,
 * because RT+ tags address positions that cleaning shifts. RT+ therefore depends on the RadioText
 * decoded before it, in this frame or an earlier one. Results are stored before the callbacks run,
 * so a callback can read them through the accessors.
 */
#include "core/rds/RadioTextDecoder.h"

namespace quillon {

namespace {

// Length of each UECP message element by code 0x00..0x47: 0xFF unknown, bit 7 set = the
// message has a length byte at that offset, 0 = decoded here (0x0A RadioText, 0x46 ODA).
constexpr std::uint8_t kMessageLength[0x48] = {
    0xFF, 0x05, 0x0B, 0x04, 0x04, 0x04, 0x05, 0x04, // 0x00
    0x09, 0x03, 0x00, 0x82, 0x04, 0x09, 0x03, 0x02, // 0x08
    0x09, 0x0D, 0x03, 0x83, 0x83, 0x03, 0x82, 0x81, // 0x10
    0x03, 0x02, 0x04, 0x81, 0x02, 0x02, 0x02, 0x03, // 0x18
    0x0D, 0x02, 0x03, 0x04, 0x07, 0x07, 0x81, 0x03, // 0x20
    0x82, 0x82, 0x03, 0x06, 0x02, 0x81, 0x05, 0x02, // 0x28
    0x81, 0x07, 0x05, 0x81, 0x81, 0x81, 0xFF, 0xFF, // 0x30
    0x82, 0xFF, 0x04, 0x03, 0x03, 0x03, 0x0B, 0x04, // 0x38
    0x08, 0x82, 0x08, 0x81, 0x03, 0x05, 0x00, 0x05, // 0x40
};

// Windows-1252 code for the RDS characters 0x80..0xFF.
constexpr std::uint8_t kRdsToCp1252[128] = {
    0xE1, 0xE0, 0xE9, 0xE8, 0xED, 0xEC, 0xF3, 0xF2, 0xFA, 0xF9, 0xD1, 0xC7, 0x53, 0xDF, 0x2A, 0x2A,
    0xE2, 0xE4, 0xEA, 0xEB, 0xEE, 0xEF, 0xF4, 0xF6, 0xFB, 0xFC, 0xF1, 0xE7, 0x73, 0x71, 0x31, 0x69,
    0xAA, 0x61, 0xA9, 0x89, 0x47, 0x65, 0x6E, 0xF5, 0x2A, 0x80, 0xA3, 0x24, 0x2D, 0x7C, 0x2D, 0x7C,
    0xBA, 0xB9, 0xB2, 0xB3, 0xB1, 0x69, 0x6E, 0xFC, 0xB5, 0xBF, 0xF7, 0xB0, 0xBC, 0xBD, 0xBE, 0xA7,
    0xC1, 0xC0, 0xC9, 0xC8, 0xCD, 0xCC, 0xD3, 0xD2, 0xDA, 0xD9, 0x52, 0x43, 0x53, 0x8E, 0x44, 0x4C,
    0xC2, 0xC4, 0xCA, 0xCB, 0xCE, 0xCF, 0xD4, 0xD6, 0xDB, 0xDC, 0x72, 0x63, 0x73, 0x9E, 0x64, 0x6C,
    0xC3, 0xC5, 0xC6, 0x8C, 0x79, 0xDD, 0xD5, 0xD8, 0xDE, 0x4E, 0x52, 0x43, 0x53, 0x5A, 0x54, 0xF5,
    0xE3, 0xE5, 0xE6, 0x9C, 0x77, 0xFD, 0xF5, 0xF8, 0xFE, 0x6E, 0x72, 0x63, 0x73, 0x7A, 0x74, 0x20,
};

constexpr std::uint8_t kRadioTextCode = 0x0A;
constexpr std::uint8_t kOdaCode = 0x46;
constexpr int kMaxRadioText = 64;

// One decoded RT+ tag while a message is decoded; 255 means "not set".
struct TData {
    std::uint8_t ContentType = 255;
    std::uint8_t StartMarker = 255;
    std::uint8_t LengthMarker = 255;
};

} // namespace

std::uint8_t RdsCharToCp1252(std::uint8_t c) {
    return c >= 0x80 ? kRdsToCp1252[c - 0x80] : c;
}

// Works in one pass: control codes become spaces first, so that the space rule below also
// collapses them. "A", 0x0D, space, "B" gives "A B".
std::string CleanRdsText(const std::string& received) {
    std::string out;
    out.reserve(received.size());
    for (const char ch : received) {
        // Plain char may be signed; without the cast, codes from 0x80 up could compare below 0x20
        // and turn into spaces.
        auto c = static_cast<std::uint8_t>(ch);
        if (c == 0x1F) continue; // soft hyphen position: dropped without a space
        if (c < 0x20) c = ' ';
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out.push_back(static_cast<char>(c));
    }
    while (!out.empty() && static_cast<std::uint8_t>(out.back()) <= ' ') out.pop_back();
    return out;
}

void TRadioTextDecoder::Input(const std::uint8_t* f, int n) {
    if (n <= 5) return;
    int k = 5;
    // Leaves at least four bytes from k on, which covers the length bytes read at offsets up to 3
    // here and in the decoders.
    while (k < n - 3) {
        const std::uint8_t code = f[k];
        if (code > 0x47) return;
        const std::uint8_t e = kMessageLength[code];
        // Without a known length the next element cannot be located, so the rest of the frame is
        // given up.
        if (e == 0xFF) return;
        if (e & 0x80) {
            // Entry 0x82 puts the length byte at offset 2; if that byte is 5, the element takes 2
            // + 1 + 5 = 8 bytes.
            const int at = e & 0x7F;
            k += at + 1 + f[k + at];
        } else if (e > 0) {
            k += e;
        } else if (code == kRadioTextCode) {
            k += DecodeRadioText(f, n, k);
        } else if (code == kOdaCode) {
            k += DecodeRTPlus(f, n, k);
        } else {
            // A zero entry without a decoder must end the walk, as k would not advance.
            return;
        }
    }
}

int TRadioTextDecoder::DecodeRadioText(const std::uint8_t* f, int n, int k) {
    const int m = f[k + 3]; // message element length: flag byte plus characters
    const int extent = m + 4;
    // A message that is cut off or longer than 64 characters leaves the previous texts in place; m
    // = 65 is the largest accepted.
    if (k + m + 4 >= n || m - 1 > kMaxRadioText) return extent;
    receivedText_.clear();
    for (int i = 0; i < m - 1; ++i) {
        const std::uint8_t c = f[k + 5 + i];
        if (c == 0x0D) break;
        receivedText_.push_back(static_cast<char>(RdsCharToCp1252(c)));
    }
    radioText_ = CleanRdsText(receivedText_);
    if (OnRadioText) OnRadioText();
    return extent;
}

int TRadioTextDecoder::DecodeRTPlus(const std::uint8_t* f, int n, int k) {
    const int extent = f[k + 1] + 4;
    // Other open data applications share this code and are skipped by their length.
    if (f[k + 2] != 0x4B || f[k + 3] != 0xD7) return extent;
    if (k + 9 >= n) return extent;
    // After three unused bits come toggle, running, then type, start and length of each tag in 6
    // bits, except 5 for the last length. Bytes 08 20 08 21 05 give running 1, tag 1 as type 1,
    // start 0, length 4, and tag 2 as type 4, start 8, length 5. In "Hello - World!" these cut
    // "Hello" and "World!".
    const std::uint8_t d0 = f[k + 5], d1 = f[k + 6], d2 = f[k + 7], d3 = f[k + 8], d4 = f[k + 9];
    TData tags[2];
    tags[0].ContentType = static_cast<std::uint8_t>(((d0 & 7) << 3) | (d1 >> 5));
    tags[0].StartMarker = static_cast<std::uint8_t>(((d1 & 0x1F) << 1) | (d2 >> 7));
    tags[0].LengthMarker = static_cast<std::uint8_t>((d2 >> 1) & 0x3F);
    tags[1].ContentType = static_cast<std::uint8_t>(((d2 & 1) << 5) | (d3 >> 3));
    tags[1].StartMarker = static_cast<std::uint8_t>(((d3 & 7) << 3) | (d4 >> 5));
    tags[1].LengthMarker = static_cast<std::uint8_t>(d4 & 0x1F);
    if (radioText_.empty()) return extent;

    // The length marker counts the characters after the first; markers address the text as
    // received, and the cut text is cleaned like the RadioText itself.
    std::string texts[2];
    const std::string& received = receivedText_;
    for (int t = 0; t < 2; ++t) {
        const int start = tags[t].StartMarker;
        const int length = tags[t].LengthMarker;
        // Start plus length is the position of the last character, at most 63. One tag beyond that
        // rejects the whole message, and rtPlus_ stays as it was.
        if (start + length - 1 >= 63) return extent;
        // Such a tag gets an empty text but keeps its type, and the message still counts.
        if (length == 0 || static_cast<std::size_t>(start) >= received.size()) continue;
        texts[t] = CleanRdsText(
            received.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length) + 1));
    }
    TRTPlus rtplus;
    rtplus.Tag1Text = std::move(texts[0]);
    rtplus.Tag2Text = std::move(texts[1]);
    rtplus.Tag1Type = static_cast<TRTPlusType>(tags[0].ContentType);
    rtplus.Tag2Type = static_cast<TRTPlusType>(tags[1].ContentType);
    rtplus.ItemToggle = (d0 >> 4) & 1;
    rtplus.ItemRunning = (d0 >> 3) & 1;
    rtPlus_ = std::move(rtplus);
    if (OnRTPlus) OnRTPlus();
    return extent;
}

} // namespace quillon
