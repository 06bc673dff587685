/*
 * Lists the audio PIDs at the start of a recording in order of first appearance and names them
 * from the text file beside it. Packets are read in blocks and each is tested alone for the start
 * of an audio PES packet. The list must be complete before the naming begins, as the naming keeps
 * pointers into it.
 */
#include "core/ts/AudioPids.h"

#include "core/files/FileReader.h"
#include "core/text/Cp1252.h"
#include "core/text/Lines.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace quillon {

namespace {

constexpr std::size_t kPacketSize = 188;
// 27887 * 188 = 5242756 bytes; one more packet would pass the 5242880 bytes of 5 MiB.
constexpr std::uint64_t kSearchLimit = kAudioPidSearchPackets * kPacketSize;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ReadWholeFile(const std::string& path) {
    TFileReader reader(path);
    std::string text(static_cast<std::size_t>(reader.Size()), '\0');
    reader.ReadExactly(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    return text;
}

} // namespace

std::uint16_t AudioPesStartPid(const std::uint8_t* p) {
    // Needs the sync byte, the payload start flag and no scrambling, as a scrambled payload shows
    // no readable start code.
    if (p[0] != 0x47 || !(p[1] & 0x40) || (p[3] & 0xC0) != 0) return 0;
    const auto pid = static_cast<std::uint16_t>(((p[1] << 8) | p[2]) & 0x1FFF);
    if (pid < 0x20) return 0;
    int offset = 4;
    if (p[3] & 0x20) {
        offset = 5 + p[4];
        // The four bytes read below must lie inside the packet: offset 184 reaches byte 187, the
        // last one.
        if (offset > 184) return 0;
    }
    const std::uint8_t* q = p + offset;
    if (q[0] != 0 || q[1] != 0 || q[2] != 1 || (q[3] & 0xE0) != 0xC0) return 0;
    return pid;
}

TPidList FindAudioPids(const std::string& path) {
    TPidList pids(1);
    {
        TFileReader reader(path);
        // Limit and block size are both multiples of 188, so no packet is split between blocks and
        // a partial packet at the file's end is not read.
        const std::uint64_t limit =
            std::min(reader.Size() - reader.Size() % kPacketSize, kSearchLimit);
        const std::size_t blockSize = kPacketSize * 1024;
        const auto buffer = std::make_unique<std::uint8_t[]>(blockSize);
        std::vector<bool> seen(0x2000); // by PID
        for (std::uint64_t position = 0; position < limit;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, limit - position));
            reader.ReadExactly(buffer.get(), n);
            position += n;
            for (std::size_t i = 0; i < n; i += kPacketSize) {
                const std::uint16_t pid = AudioPesStartPid(buffer.get() + i);
                if (pid == 0) continue;
                if (seen[pid]) continue;
                seen[pid] = true;
                // The first PID found replaces the placeholder 0, which stays when there is no
                // audio.
                if (pids.front().Pid == 0)
                    pids.front().Pid = pid;
                else
                    pids.push_back({pid, {}});
            }
        }
    }
    const std::string companion = CompanionFileName(path);
    if (FileExists(companion)) NameAudioPids(pids, SplitLines(ReadWholeFile(companion)));
    return pids;
}

std::string CompanionFileName(const std::string& path) {
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + ".txt";
}

void NameAudioPids(TPidList& pids, const std::vector<std::string>& lines) {
    // One pass over the lines: each "<digits>=" names the PID it spells (without leading
    // zeros, as the PID is written); the first naming line below some "Name=" line counts.
    std::map<std::uint16_t, std::vector<TrdsApid*>> unnamed;
    // Entries with the same PID share a slot and get the same name.
    for (TrdsApid& entry : pids) unnamed[entry.Pid].push_back(&entry);
    const std::string* nameLine = nullptr;
    for (const std::string& line : lines) {
        if (unnamed.empty()) break;
        if (line.find("Name=") != std::string::npos) nameLine = &line;
        if (nameLine == nullptr) continue;
        for (std::size_t eq = line.find('='); eq != std::string::npos;
             eq = line.find('=', eq + 1)) {
            std::size_t first = eq;
            while (first > 0 && IsDigit(line[first - 1])) --first;
            const std::size_t digits = eq - first;
            // At most five digits, so the value cannot overflow; "0257=" is passed over, while
            // "257=" counts.
            if (digits == 0 || digits > 5 || (digits > 1 && line[first] == '0')) continue;
            unsigned value = 0;
            for (std::size_t k = first; k < eq; ++k) value = value * 10 + (line[k] - '0');
            // Without this check 65793 would be cut to 16 bits and name PID 257.
            if (value > 0xFFFF) continue;
            const auto it = unnamed.find(static_cast<std::uint16_t>(value));
            if (it == unnamed.end()) continue;
            const std::string name = nameLine->size() > 5 ? nameLine->substr(5) : std::string();
            for (TrdsApid* entry : it->second) entry->Name = name;
            // A named PID leaves the map, so later lines cannot rename it and the pass can end
            // early.
            unnamed.erase(it);
        }
    }
}

} // namespace quillon
