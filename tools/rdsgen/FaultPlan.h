// Quick answers to "is this packet or frame to be damaged?" for one recording.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace quillon::rdsgen::detail {

// Indexes the fault lists of one recording, so that writers can ask about each packet or frame as
// they produce it. Frame faults go into two sets, one keyed by PID and frame and one by frame
// alone, which serves recordings with a single stream and no PID. The sets are filled once in the
// constructor, and the queries just look them up.
class TFaultPlan {
public:
    explicit TFaultPlan(const TFaults& faults) : faults_(faults) {
        for (const auto& f : faults.DropPackets) drop_.insert({f.Pid, f.Index});
        for (const auto& f : faults.RepeatPackets) repeat_.insert({f.Pid, f.Index});
        for (const auto& f : faults.CorruptHeaders) {
            corrupt_.insert({f.Pid, f.Frame});
            corruptAnyPid_.insert(f.Frame);
        }
        for (const auto& f : faults.DamagedBlocks) {
            damaged_.insert({f.Pid, f.Frame});
            damagedAnyPid_.insert(f.Frame);
        }
    }

    bool Drop(std::uint16_t pid, std::int64_t index) const { return drop_.count({pid, index}) > 0; }
    bool Repeat(std::uint16_t pid, std::int64_t index) const {
        return repeat_.count({pid, index}) > 0;
    }
    bool Corrupt(std::uint16_t pid, std::int64_t frame) const {
        return corrupt_.count({pid, frame}) > 0;
    }
    bool Corrupt(std::int64_t frame) const { return corruptAnyPid_.count(frame) > 0; } // .mp2
    bool Damaged(std::uint16_t pid, std::int64_t frame) const {
        return damaged_.count({pid, frame}) > 0;
    }
    bool Damaged(std::int64_t frame) const { return damagedAnyPid_.count(frame) > 0; } // .aac
    const TFaults& Faults() const { return faults_; }

    // Deterministic junk without 0xFF, so that no false frame header can arise from it.
    std::vector<std::uint8_t> Garbage() const {
        // A negative count becomes 0 and gives an empty vector.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(faults_.GarbageBytes, 0)));
        // The generator restarts from this seed on each call, so equal counts give equal bytes.
        // The remainder by 255 is 0..254, which is what rules out 0xFF.
        std::uint32_t x = 0x9E3779B9u;
        for (auto& b : out) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x % 255);
        }
        return out;
    }

private:
    // Held by reference: the TFaults object must outlive the plan.
    const TFaults& faults_;
    std::set<std::pair<std::uint16_t, std::int64_t>> drop_, repeat_, corrupt_, damaged_;
    std::set<std::int64_t> corruptAnyPid_, damagedAnyPid_;
};

} // namespace quillon::rdsgen::detail
