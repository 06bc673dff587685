/*
 * Keeps 32 bits of each frame offset and rebuilds the rest on lookup. Add records the exceptions,
 * 4 GiB crossings and gaps, in ascending frame order, which lets Offset and Length binary-search
 * them. One unusable place empties the index for good, and both lookups need a frame below Size().
 */
#include "core/audio/FramePlaces.h"

#include <algorithm>

namespace quillon {

void TFramePlaces::Add(std::int64_t offset, std::uint32_t length) {
    if (!complete_) return;
    if (offset < 0 || offset < lastOffset_ + static_cast<std::int64_t>(lastLength_)) {
        // Unknown, or not after the frame before: the cut has to walk the file.
        complete_ = false;
        low_ = {};
        wraps_ = {};
        gaps_ = {};
        return;
    }
    // The entry goes to the frame before, whose length no longer follows from the next offset.
    if (!low_.empty() && offset != lastOffset_ + lastLength_)
        gaps_.emplace_back(low_.size() - 1, lastLength_);
    // A jump over several multiples of 4 GiB pushes the same index once for each, as Offset counts
    // entries: a first frame at 9 GiB pushes 0 twice, for a high half of 2.
    for (std::int64_t high = lastOffset_ < 0 ? 0 : lastOffset_ >> 32; high < offset >> 32; ++high)
        wraps_.push_back(low_.size());
    low_.push_back(static_cast<std::uint32_t>(offset));
    lastOffset_ = offset;
    lastLength_ = length;
}

std::int64_t TFramePlaces::Offset(std::size_t frame) const {
    const auto high = std::upper_bound(wraps_.begin(), wraps_.end(), frame) - wraps_.begin();
    return (static_cast<std::int64_t>(high) << 32) | low_[frame];
}

std::uint32_t TFramePlaces::Length(std::size_t frame) const {
    if (frame + 1 == low_.size()) return lastLength_;
    const auto gap = std::lower_bound(gaps_.begin(), gaps_.end(), frame,
                                      [](const auto& g, std::size_t f) { return g.first < f; });
    if (gap != gaps_.end() && gap->first == frame) return gap->second;
    return static_cast<std::uint32_t>(Offset(frame + 1) - Offset(frame));
}

std::size_t TFramePlaces::Bytes() const {
    return low_.capacity() * sizeof(std::uint32_t) + wraps_.capacity() * sizeof(std::size_t) +
           gaps_.capacity() * sizeof(gaps_[0]);
}

} // namespace quillon
