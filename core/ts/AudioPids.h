// The audio PIDs of a transport stream and their channel names from the companion file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct TrdsApid {
    std::uint16_t Pid = 0;
    std::string Name; // Windows-1252; empty when the companion file names none

    bool operator==(const TrdsApid&) const = default;
};

using TPidList = std::vector<TrdsApid>;

// The packet's PID when it starts an MPEG audio PES packet (stream id 0xC0..0xDF) on a PID of
// 32 or more, else 0.
std::uint16_t AudioPesStartPid(const std::uint8_t* packet);

// How far the search for audio PIDs looks: the whole packets in 5 MiB.
constexpr std::size_t kAudioPidSearchPackets = 27887;

// Examines at most the first kAudioPidSearchPackets packets of the file; always returns at least
// one entry (PID 0 when no audio was found). Names come from the companion file when it exists.
// Throws TFileError when the recording or the companion file cannot be read.
TPidList FindAudioPids(const std::string& path);

// "x.ts" -> "x.txt": the path without its last three characters, then ".txt".
std::string CompanionFileName(const std::string& path);

// Names each entry after the nearest "Name=" line at or above the first line that holds
// "<pid>=" (a PID preceded by another digit does not count).
void NameAudioPids(TPidList& pids, const std::vector<std::string>& lines);

} // namespace quillon
