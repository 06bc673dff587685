// The loudness of every audio frame of a recording with its start time, as the scan measures
// it: what the pause search and the pictures of the page "Schnitt" read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillon {

// The level of digital silence and of a frame whose loudness is unknown.
constexpr float kLevelFloorDb = -150.0f;

// One entry per audio frame, in play order: its start time (ms) and its level, the frame's
// energy (Layer2FrameEnergy, AacFrameEnergy) in dB, kept to 0.01 dB. Six bytes per frame.
class TLevelTable {
public:
    // Appends the next frame; energy < 0: unknown, 0: digital silence.
    void Add(std::int64_t startMs, double energy);
    void Reserve(std::size_t frames);
    // Gives back what Reserve took beyond the frames added.
    void Trim();
    // The play time after the last frame (the recording's duration as the scan counts it);
    // until set, the last frame's start.
    void SetEndMs(std::int64_t endMs) { endMs_ = endMs; }

    std::size_t Size() const { return starts_.size(); }
    bool Empty() const { return starts_.empty(); }
    std::int64_t StartMs(std::size_t frame) const { return starts_[frame]; }
    // The level in dB; kLevelFloorDb for digital silence and for an unknown level.
    float LevelDb(std::size_t frame) const { return CodeDb(levels_[frame]); }
    // The lowest and the highest LevelDb of the frames [first, last] (first <= last < Size()).
    std::pair<float, float> LevelRangeDb(std::size_t first, std::size_t last) const;
    // The frame's loudness is known (Add got an energy >= 0).
    bool Known(std::size_t frame) const { return levels_[frame] != kUnknown; }
    // The energy as kept (0 for silence, -1 when unknown): what the pause search compares.
    double Energy(std::size_t frame) const;
    std::int64_t EndMs() const;
    // The last frame that starts at or before ms (0 before the first frame); Size() when empty.
    std::size_t FrameAt(std::int64_t ms) const;
    // The first frame that starts at or after ms; Size() when none does.
    std::size_t FirstFrom(std::int64_t ms) const;
    // Memory held, in bytes.
    std::size_t Bytes() const;

    // The energy as the table keeps it: what Energy() gives back for an Add of `energy`. The
    // pause search on frames walked one by one rounds the same way, so that both cut alike.
    static double RoundEnergy(double energy);

private:
    static constexpr std::int16_t kUnknown = INT16_MIN;
    static constexpr std::int16_t kSilence = INT16_MIN + 1;
    static std::int16_t Code(double energy);
    // The level in dB of a code: it never falls as the code rises, so that the lowest and the
    // highest level of frames are those of their lowest and highest code.
    static float CodeDb(std::int16_t code) {
        if (code == kUnknown || code == kSilence) return kLevelFloorDb;
        return std::max(kLevelFloorDb, static_cast<float>(code) / 100.0f);
    }

    std::vector<std::uint32_t> starts_;
    std::vector<std::int16_t> levels_; // 1/100 dB
    std::int64_t endMs_ = -1;
};

} // namespace quillon
