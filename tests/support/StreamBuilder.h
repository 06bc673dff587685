// Small byte-level builders for hand-made test streams: MPEG-1 Layer II frames with RDS bytes
// in their ancillary tail, UECP frames, and transport stream packets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::test {

using Bytes = std::vector<std::uint8_t>;

// A 48 kHz, 192 kbit/s frame (576 bytes) whose tail carries `rds` (in reading order), the count
// and 0xFD. Pass marker=false for a frame without the 0xFD marker.
inline Bytes MpegFrame(const Bytes& rds = {}, bool marker = true, std::uint8_t b2 = 0xA4) {
    Bytes f(576, 0x00);
    if (b2 == 0xC4) f.resize(768);
    f[0] = 0xFF;
    f[1] = 0xFD;
    f[2] = b2;
    f[3] = 0x00;
    const std::size_t n = f.size();
    if (marker) {
        f[n - 1] = 0xFD;
        f[n - 2] = static_cast<std::uint8_t>(rds.size());
        for (std::size_t i = 0; i < rds.size(); ++i) f[n - 3 - i] = rds[i];
    }
    return f;
}

// A UECP frame around the messages: start, address, sequence, length, messages, CRC, stop,
// with the data bytes FD/FE/FF stuffed.
inline Bytes Uecp(const Bytes& messages) {
    Bytes body = {0x00, 0x00, 0x00, static_cast<std::uint8_t>(messages.size())};
    body.insert(body.end(), messages.begin(), messages.end());
    body.push_back(0x12);
    body.push_back(0x34);
    Bytes out = {0xFE};
    for (const std::uint8_t b : body) {
        if (b >= 0xFD) {
            out.push_back(0xFD);
            out.push_back(static_cast<std::uint8_t>(b - 0xFD));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0xFF);
    return out;
}

// A RadioText message element (code 0x0A) carrying the given RDS characters.
inline Bytes RadioTextMessage(const std::string& chars) {
    Bytes m = {0x0A, 0x00, 0x00, static_cast<std::uint8_t>(chars.size() + 1), 0x00};
    for (const char c : chars) m.push_back(static_cast<std::uint8_t>(c));
    return m;
}

// An RT+ ODA message element (code 0x46) with the five data bytes.
inline Bytes RTPlusMessage(const Bytes& d, std::uint8_t aidHi = 0x4B, std::uint8_t aidLo = 0xD7) {
    Bytes m = {0x46, 0x06, aidHi, aidLo, 0x00};
    m.insert(m.end(), d.begin(), d.end());
    return m;
}

// The five RT+ data bytes for two tags.
inline Bytes RTPlusData(int type1, int start1, int len1, int type2, int start2, int len2,
                        int toggle = 0, int running = 1) {
    const unsigned d0 = (toggle << 4) | (running << 3) | (type1 >> 3);
    const unsigned d1 = ((type1 & 7) << 5) | (start1 >> 1);
    const unsigned d2 = ((start1 & 1) << 7) | (len1 << 1) | (type2 >> 5);
    const unsigned d3 = ((type2 & 0x1F) << 3) | (start2 >> 3);
    const unsigned d4 = ((start2 & 7) << 5) | (len2 & 0x1F);
    return {static_cast<std::uint8_t>(d0), static_cast<std::uint8_t>(d1),
            static_cast<std::uint8_t>(d2), static_cast<std::uint8_t>(d3),
            static_cast<std::uint8_t>(d4)};
}

// Audio frames that carry `uecp` spread over frames of `perFrame` RDS bytes each, followed by
// one empty frame so the last carrying frame is confirmed by a following header.
inline Bytes FramesCarrying(const Bytes& uecp, std::size_t perFrame = 16) {
    Bytes out;
    for (std::size_t at = 0; at < uecp.size();) {
        std::size_t n = std::min(perFrame, uecp.size() - at);
        // Never split a stuffing pair between two frames.
        if (uecp[at + n - 1] == 0xFD && at + n < uecp.size()) ++n;
        const Bytes part(uecp.begin() + static_cast<std::ptrdiff_t>(at),
                         uecp.begin() + static_cast<std::ptrdiff_t>(at + n));
        const Bytes f = MpegFrame(part);
        out.insert(out.end(), f.begin(), f.end());
        at += n;
    }
    return out;
}

inline void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// One transport stream packet of `pid` with continuity counter cc. pesStart puts a PES header
// (stream id 0xC0, PES length pesLength) before the payload; a short payload gets an
// adaptation field of stuffing in front.
inline Bytes TsPacket(std::uint16_t pid, int cc, const Bytes& payload, bool pesStart,
                      int pesLength = 0) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = static_cast<std::uint8_t>((pesStart ? 0x40 : 0) | (pid >> 8));
    p[2] = static_cast<std::uint8_t>(pid & 0xFF);
    p[3] = static_cast<std::uint8_t>(0x10 | (cc & 0x0F));
    Bytes body;
    body.reserve(9 + payload.size());
    if (pesStart) {
        body = {0x00,
                0x00,
                0x01,
                0xC0,
                static_cast<std::uint8_t>(pesLength >> 8),
                static_cast<std::uint8_t>(pesLength & 0xFF),
                0x80,
                0x00,
                0x00};
    }
    body.insert(body.end(), payload.begin(), payload.end());
    std::size_t at = 4;
    if (body.size() < 184) {
        const std::size_t afLength = 183 - body.size();
        p[3] = static_cast<std::uint8_t>(0x30 | (cc & 0x0F));
        p[4] = static_cast<std::uint8_t>(afLength);
        if (afLength > 0) p[5] = 0x00;
        at = 5 + afLength;
    }
    for (std::size_t i = 0; i < body.size(); ++i) p[at + i] = body[i];
    return p;
}

// Packs an elementary stream into PES packets of at most `pesSize` bytes spread over
// transport packets of `pid`; returns the packets and leaves the next counter in cc.
inline Bytes TsStream(std::uint16_t pid, const Bytes& es, int& cc, std::size_t pesSize = 4608) {
    Bytes out;
    for (std::size_t pes = 0; pes < es.size(); pes += pesSize) {
        const std::size_t end = std::min(es.size(), pes + pesSize);
        const int pesLength = static_cast<int>(end - pes) + 3;
        bool first = true;
        for (std::size_t at = pes; at < end;) {
            const std::size_t n = std::min<std::size_t>(first ? 184 - 9 : 184, end - at);
            const Bytes part(es.begin() + static_cast<std::ptrdiff_t>(at),
                             es.begin() + static_cast<std::ptrdiff_t>(at + n));
            Append(out, TsPacket(pid, cc, part, first, pesLength));
            cc = (cc + 1) & 0x0F;
            first = false;
            at += n;
        }
    }
    return out;
}

} // namespace quillon::test
