// One record per RadioText message received, and the list line it gives.
#pragma once

#include "core/RTPlus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct TrdsData {
    std::string RadioText;     // Windows-1252, trimmed, at most 64 characters
    std::int64_t PlayTime = 0; // milliseconds from the start of the scanned audio
    TRTPlus RTPlus;            // the last RT+ message received while this was the newest record
    bool HasRTPlus = false;    // an RT+ message arrived at all: one may carry no tags and bits 0

    bool operator==(const TrdsData&) const = default;
};

using TRecordList = std::vector<TrdsData>;

// "hh:nn:ss" of a play time; seconds truncated, hours wrap after 23.
std::string TimeText(std::int64_t playTimeMs);
inline std::string TimeText(const TrdsData& r) {
    return TimeText(r.PlayTime);
}

// The list line: TimeText, four spaces, the RadioText.
std::string LineText(const TrdsData& r);

} // namespace quillon
