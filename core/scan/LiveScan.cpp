#include "core/scan/LiveScan.h"

#include "core/scan/Scan.h"
#include "core/ts/AudioPids.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr std::size_t kPacketSize = 188;
// Four packet syncs in a row tell a transport stream from audio.
constexpr std::size_t kSyncPackets = 4;

// The offset of the first of kSyncPackets packet syncs in a row, if the bytes begin with them
// within one packet.
std::optional<std::size_t> PacketSyncAt(const std::uint8_t* data, std::size_t count) {
    for (std::size_t k = 0; k < kPacketSize && k + (kSyncPackets - 1) * kPacketSize < count; ++k) {
        bool sync = true;
        for (std::size_t i = 0; i < kSyncPackets && sync; ++i)
            sync = data[k + i * kPacketSize] == 0x47;
        if (sync) return k;
    }
    return std::nullopt;
}

} // namespace

TLiveScan::TLiveScan(TInput input, std::optional<std::uint16_t> pid) : kind_(input) {
    parser_.OnRadioText = [this](TRDSParser& p) { HandleRadioText(records_, p); };
    parser_.OnRTPlus = [this](TRDSParser& p) { HandleRTPlus(records_, p); };
    if (input == TInput::Audio)
        parser_.Pid = TRDSParser::kElementaryStreamPid;
    else if (pid)
        parser_.Pid = *pid;
}

std::optional<std::uint16_t> TLiveScan::Pid() const {
    if (kind_ != TInput::TransportStream || parser_.Pid == 0) return std::nullopt;
    return parser_.Pid;
}

void TLiveScan::Input(const std::uint8_t* data, std::size_t count) {
    if (finished_) return;
    if (kind_ == TInput::Detect)
        Detect(data, count, false);
    else
        InputBytes(data, count);
}

void TLiveScan::Finish() {
    if (kind_ == TInput::Detect) Detect(nullptr, 0, true);
    finished_ = true;
}

void TLiveScan::Detect(const std::uint8_t* data, std::size_t count, bool end) {
    pending_.insert(pending_.end(), data, data + count);
    const std::size_t need = kSyncPackets * kPacketSize + kPacketSize;
    if (pending_.size() < need && !end) return;
    std::vector<std::uint8_t> head;
    head.swap(pending_);
    const std::optional<std::size_t> sync = PacketSyncAt(head.data(), head.size());
    std::size_t from = 0;
    if (sync) {
        kind_ = TInput::TransportStream;
        from = *sync; // a stream that begins inside a packet starts at the next one
    } else {
        kind_ = TInput::Audio;
        parser_.Pid = TRDSParser::kElementaryStreamPid;
    }
    InputBytes(head.data() + from, head.size() - from);
}

void TLiveScan::InputBytes(const std::uint8_t* data, std::size_t count) {
    if (kind_ == TInput::Audio) {
        parser_.InputAudio(data, count);
        return;
    }
    // Transport stream: whole packets only, the rest waits for the bytes that complete it.
    if (!pending_.empty()) {
        const std::size_t take = std::min(count, kPacketSize - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        count -= take;
        if (pending_.size() < kPacketSize) return;
        InputPackets(pending_.data(), kPacketSize);
        pending_.clear();
    }
    const std::size_t whole = count - count % kPacketSize;
    InputPackets(data, whole);
    pending_.assign(data + whole, data + count);
}

void TLiveScan::InputPackets(const std::uint8_t* data, std::size_t count) {
    if (parser_.Pid != 0) {
        parser_.InputTSPackets(data, count / kPacketSize);
        return;
    }
    // The first packet that starts an audio PES packet names the PID, as for a file. The
    // packets before it carry nothing the parser takes: it starts at a PES start.
    for (std::size_t at = 0; at < count && !noAudioPid_; at += kPacketSize) {
        const std::uint16_t pid = AudioPesStartPid(data + at);
        if (pid != 0) {
            parser_.Pid = pid;
            parser_.InputTSPackets(data + at, (count - at) / kPacketSize);
            return;
        }
        noAudioPid_ = ++searched_ >= kAudioPidSearchPackets;
    }
}

} // namespace quillon
