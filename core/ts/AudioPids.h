// The audio PIDs of a transport stream and their channel names from the companion file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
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

// The chooser's item text: the name, or the PID in decimal when there is none.
std::string PidItemText(const TrdsApid& entry);

// The text typed or chosen in the PID dialog is not a number and names no channel.
struct TConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The PID chosen by the dialog's text: the first entry whose name contains the text, else the
// text as an integer (low 16 bits). Throws TConversionError "'%s' ist kein gültiger Integerwert"
// (UTF-8, like every user-facing message of the core).
std::uint16_t ChooseAudioPid(const TPidList& pids, const std::string& text);

// Splits text into lines at CR LF, LF or CR; a text without any line gives one empty line.
std::vector<std::string> SplitLines(const std::string& text);

} // namespace quillon
