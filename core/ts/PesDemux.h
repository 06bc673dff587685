// The first stage of a scan: the transport stream packets of one PID into the payload of its PES
// packets, handed to a TPesHandler as it arrives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

// Receives the PES payload of the PID that a TPesDemux follows.
class TPesHandler {
public:
    // The next bytes of payload, valid during the call.
    virtual void OnPesPayload(const std::uint8_t* bytes, std::size_t count) = 0;
    // Packets were lost: the payload that follows does not continue the payload before.
    virtual void OnPesLoss() = 0;

protected:
    ~TPesHandler() = default;
};

class TPesDemux {
public:
    static constexpr std::size_t kPacketSize = 188;

    explicit TPesDemux(TPesHandler& handler) : handler_(handler) {}

    std::uint16_t Pid = 0; // the PID followed; 0 follows none

    // `count` packets back to back. Packets of other PIDs cost one comparison.
    void InputPackets(const std::uint8_t* packets, std::size_t count) {
        const std::uint16_t pid = Pid;
        if (pid == 0) return;
        for (; count > 0; --count, packets += kPacketSize)
            if ((((packets[1] << 8) | packets[2]) & 0x1FFF) == pid) InputFollowedPacket(packets);
    }

private:
    // Payload bytes left in the current PES packet for a packet of length 0, which runs to the
    // next payload start.
    static constexpr std::int32_t kPesUnbounded = INT32_MAX;

    void InputFollowedPacket(const std::uint8_t* p);

    TPesHandler& handler_;
    std::uint8_t lastContinuity_ = 255;
    std::int32_t pesRemaining_ = 0; // payload bytes left in the current PES packet
};

} // namespace quillon
