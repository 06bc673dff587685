/*
 * Packs each frame's energy into a 16-bit logarithmic code and its start into 32 bits, in two
 * vectors that share the frame index. Code converts for both Add and RoundEnergy, so an energy
 * rounded without a table equals the one that Energy returns. The time lookups are binary
 * searches, so frames have to be added with start times that never fall.
 */
#include "core/audio/LevelTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

std::int16_t TLevelTable::Code(double energy) {
    if (energy < 0 || std::isnan(energy)) return kUnknown;
    if (energy == 0) return kSilence;
    // Ten times the decimal logarithm is dB, so 1000 counts hundredths: energy 4 gives 602, or
    // 6.02 dB, and reads back as about 3.999.
    const double centiDb = std::round(1000 * std::log10(energy));
    // The lower limit keeps a very faint frame off the two reserved codes; infinity ends at
    // INT16_MAX.
    return static_cast<std::int16_t>(std::clamp<double>(centiDb, kSilence + 1, INT16_MAX));
}

double TLevelTable::RoundEnergy(double energy) {
    const std::int16_t code = Code(energy);
    if (code == kUnknown) return -1;
    if (code == kSilence) return 0;
    return std::pow(10.0, code / 1000.0);
}

void TLevelTable::Add(std::int64_t startMs, double energy) {
    // Times that do not fit are pinned to 0 or to the maximum, about 49.7 days, as wrapping would
    // break the ascending order.
    starts_.push_back(static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(startMs, 0, std::numeric_limits<std::uint32_t>::max())));
    levels_.push_back(Code(energy));
}

void TLevelTable::Reserve(std::size_t frames) {
    starts_.reserve(frames);
    levels_.reserve(frames);
}

void TLevelTable::Trim() {
    starts_.shrink_to_fit();
    levels_.shrink_to_fit();
}

std::pair<float, float> TLevelTable::LevelRangeDb(std::size_t first, std::size_t last) const {
    // The codes compared as they are: a loop that the compiler vectorises.
    std::int16_t low = levels_[first], high = levels_[first];
    for (std::size_t f = first + 1; f <= last; ++f) {
        low = std::min(low, levels_[f]);
        high = std::max(high, levels_[f]);
    }
    return {CodeDb(low), CodeDb(high)};
}

double TLevelTable::Energy(std::size_t frame) const {
    const std::int16_t code = levels_[frame];
    if (code == kUnknown) return -1;
    if (code == kSilence) return 0;
    return std::pow(10.0, code / 1000.0);
}

std::int64_t TLevelTable::EndMs() const {
    if (endMs_ >= 0) return endMs_;
    return starts_.empty() ? 0 : starts_.back();
}

std::size_t TLevelTable::FrameAt(std::int64_t ms) const {
    if (starts_.empty()) return 0;
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), ms,
                                     [](std::int64_t t, std::uint32_t s) { return t < s; });
    // With starts 0, 24 and 48, ms 30 finds 48 and steps back to frame 1.
    return it == starts_.begin() ? 0 : static_cast<std::size_t>(it - starts_.begin()) - 1;
}

std::size_t TLevelTable::FirstFrom(std::int64_t ms) const {
    const auto it = std::lower_bound(starts_.begin(), starts_.end(), ms,
                                     [](std::uint32_t s, std::int64_t t) { return s < t; });
    return static_cast<std::size_t>(it - starts_.begin());
}

std::size_t TLevelTable::Bytes() const {
    return starts_.capacity() * sizeof(std::uint32_t) + levels_.capacity() * sizeof(std::int16_t);
}

} // namespace quillon
