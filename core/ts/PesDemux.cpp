#include "core/ts/PesDemux.h"

#include <algorithm>

namespace quillon {

void TPesDemux::InputFollowedPacket(const std::uint8_t* p) {
    const std::uint8_t cc = p[3] & 0x0F;
    if (cc == lastContinuity_) return; // repeated packet
    if (lastContinuity_ != 255 && lastContinuity_ != ((cc - 1) & 0x0F)) {
        // Lost packet: nothing more until the next PES header.
        pesRemaining_ = 0;
        handler_.OnPesLoss();
    }
    lastContinuity_ = cc;

    int offset;
    switch (p[3] & 0x30) {
    case 0x10:
        offset = 4;
        break;
    case 0x30:
        offset = 5 + p[4];
        break;
    default:
        return; // reserved, or adaptation field only
    }
    if (p[1] & 0x40) {
        // A PES header starts here; a packet too short to hold its fields passes nothing on.
        if (offset + 9 > static_cast<int>(kPacketSize)) {
            pesRemaining_ = 0;
            return;
        }
        const std::uint8_t* pes = p + offset;
        const int length = (pes[4] << 8) | pes[5];
        // Length 0: the packet runs to the next payload start, as some muxers write audio.
        pesRemaining_ = length == 0 ? kPesUnbounded : length - 3 - pes[8];
        offset += 9 + pes[8];
    }
    if (offset >= static_cast<int>(kPacketSize) || pesRemaining_ <= 0) return;
    const int n = std::min(static_cast<int>(kPacketSize) - offset, pesRemaining_);
    if (pesRemaining_ != kPesUnbounded) pesRemaining_ -= n;
    handler_.OnPesPayload(p + offset, static_cast<std::size_t>(n));
}

} // namespace quillon
