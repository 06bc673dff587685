// UECP message elements and frames, and the ancillary tail that carries them in an audio frame.
#include "tools/rdsgen/RdsGen.h"

#include <algorithm>

namespace quillon::rdsgen {

// Encodes RDS data into bytes and makes the timed events that ask for it. A message builder
// returns the bytes of one element, UecpFrame wraps elements joined end to end with header,
// checksum, stuffing and delimiters, and WriteAncillaryTail places RDS bytes at the end of an
// audio frame. None of the functions keeps state, so sequence numbers, toggle and addresses come
// from the caller. The event makers at the end only fill in a TEvent of one kind and leave message
// encoding to later.
std::vector<std::uint8_t> RadioTextMessage(std::string_view rdsChars, int abFlag, std::uint8_t dsn,
                                           std::uint8_t psn) {
    // The length byte below also counts the flag byte, so 254 characters give 255, the most it can
    // hold. Longer text is cut without an error.
    const std::size_t count = std::min<std::size_t>(rdsChars.size(), 254);
    std::vector<std::uint8_t> m;
    m.reserve(count + 5);
    m.push_back(0x0A);
    m.push_back(dsn);
    m.push_back(psn);
    m.push_back(static_cast<std::uint8_t>(count + 1)); // M: flag byte plus characters
    m.push_back(static_cast<std::uint8_t>(abFlag & 1));
    for (std::size_t i = 0; i < count; ++i) m.push_back(static_cast<std::uint8_t>(rdsChars[i]));
    return m;
}

std::vector<std::uint8_t> RtPlusData(const TRtPlusTag& tag1, const TRtPlusTag& tag2, int itemToggle,
                                     int itemRunning) {
    // The masks hold each value to its field width, so a too large one loses its high bits instead
    // of spilling into its neighbour: 64 becomes 0.
    const unsigned t1 = static_cast<unsigned>(tag1.Type) & 0x3F;
    const unsigned s1 = static_cast<unsigned>(tag1.Start) & 0x3F;
    const unsigned l1 = static_cast<unsigned>(tag1.LengthMarker) & 0x3F;
    const unsigned t2 = static_cast<unsigned>(tag2.Type) & 0x3F;
    const unsigned s2 = static_cast<unsigned>(tag2.Start) & 0x3F;
    // The second length has five bits where the first has six, so its largest value is 31.
    const unsigned l2 = static_cast<unsigned>(tag2.LengthMarker) & 0x1F;
    // 37 bits after the 5-bit block B part: toggle, running, type1, start1, len1, type2, start2,
    // len2.
    const unsigned d0 = ((static_cast<unsigned>(itemToggle) & 1) << 4) |
                        ((static_cast<unsigned>(itemRunning) & 1) << 3) | (t1 >> 3);
    // Fields straddle byte borders. Toggle 1, running 1, tag 1/0/16 and tag 4/20/4
    // (type/start/length) give 18 20 20 22 84 in hex.
    const unsigned d1 = ((t1 & 7) << 5) | (s1 >> 1);
    const unsigned d2 = ((s1 & 1) << 7) | (l1 << 1) | (t2 >> 5);
    const unsigned d3 = ((t2 & 0x1F) << 3) | (s2 >> 3);
    const unsigned d4 = ((s2 & 7) << 5) | l2;
    return {static_cast<std::uint8_t>(d0), static_cast<std::uint8_t>(d1),
            static_cast<std::uint8_t>(d2), static_cast<std::uint8_t>(d3),
            static_cast<std::uint8_t>(d4)};
}

std::vector<std::uint8_t> RtPlusMessage(const TRtPlusTag& tag1, const TRtPlusTag& tag2,
                                        int itemToggle, int itemRunning, std::uint16_t appId) {
    std::vector<std::uint8_t> m = {0x46, 0x06, static_cast<std::uint8_t>(appId >> 8),
                                   static_cast<std::uint8_t>(appId & 0xFF), 0x00};
    const auto d = RtPlusData(tag1, tag2, itemToggle, itemRunning);
    m.insert(m.end(), d.begin(), d.end());
    return m;
}

// Bitwise CRC, high bit first, with polynomial 0x1021, start value 0xFFFF and inverted result.
// Empty input gives 0.
std::uint16_t UecpCrc(const std::uint8_t* data, std::size_t size) {
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<unsigned>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        // Drops the bits shifted out above bit 15, which would otherwise pile up from byte to
        // byte.
        crc &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(~crc & 0xFFFF);
}

std::vector<std::uint8_t> UecpFrame(const std::vector<std::uint8_t>& messages,
                                    std::uint8_t sequence, std::uint16_t address) {
    // The length field is one byte and counts the messages before stuffing, so stuffing does not
    // use up this limit.
    if (messages.size() > 255)
        throw std::invalid_argument("UECP message field longer than 255 bytes");
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>(address >> 8),
                                      static_cast<std::uint8_t>(address & 0xFF), sequence,
                                      static_cast<std::uint8_t>(messages.size())};
    body.insert(body.end(), messages.begin(), messages.end());
    // The checksum covers header and messages in unstuffed form; it is then stuffed along with
    // them.
    const std::uint16_t crc = UecpCrc(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(static_cast<std::uint8_t>(crc & 0xFF));

    std::vector<std::uint8_t> frame;
    frame.reserve(body.size() + body.size() / 8 + 2);
    frame.push_back(0xFE);
    for (std::uint8_t b : body) {
        // 0xFD, 0xFE and 0xFF become 0xFD followed by 0, 1 or 2, so 0xFE and 0xFF occur only as
        // start and stop bytes.
        if (b >= 0xFD) {
            frame.push_back(0xFD);
            frame.push_back(static_cast<std::uint8_t>(b - 0xFD));
        } else {
            frame.push_back(b);
        }
    }
    frame.push_back(0xFF);
    return frame;
}

// The caller must provide a frame of at least rds.size() + 2 bytes and no more than 255 RDS bytes,
// since the count is a single byte.
void WriteAncillaryTail(std::uint8_t* frame, std::size_t length,
                        const std::vector<std::uint8_t>& rds) {
    frame[length - 1] = 0xFD;
    frame[length - 2] = static_cast<std::uint8_t>(rds.size());
    // The bytes run backwards from the count: rds[0] lands at length - 3, rds[1] at length - 4.
    for (std::size_t i = 0; i < rds.size(); ++i) frame[length - 3 - i] = rds[i];
}

TEvent RadioText(std::int64_t timeMs, std::string_view utf8) {
    TEvent e;
    e.Kind = TEventKind::RadioText;
    e.TimeMs = timeMs;
    // Converted here, so Text holds RDS character codes from now on, not UTF-8.
    e.Text = RdsFromUtf8(utf8);
    return e;
}

TEvent RtPlus(std::int64_t timeMs, TRtPlusTag tag1, TRtPlusTag tag2) {
    TEvent e;
    e.Kind = TEventKind::RtPlus;
    e.TimeMs = timeMs;
    e.Tag1 = std::move(tag1);
    e.Tag2 = std::move(tag2);
    return e;
}

TEvent RawMessage(std::int64_t timeMs, std::vector<std::uint8_t> bytes) {
    TEvent e;
    e.Kind = TEventKind::Message;
    e.TimeMs = timeMs;
    e.Bytes = std::move(bytes);
    return e;
}

TEvent RawRdsBytes(std::int64_t timeMs, std::vector<std::uint8_t> bytes) {
    TEvent e;
    e.Kind = TEventKind::RdsBytes;
    e.TimeMs = timeMs;
    e.Bytes = std::move(bytes);
    return e;
}

} // namespace quillon::rdsgen
