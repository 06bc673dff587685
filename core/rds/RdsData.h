// One record per RadioText message received, and the list line it gives.
#pragma once

#include "core/rds/RTPlus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// "hh:nn:ss" of a play time; seconds truncated. The hours go on past 23 in the same two digits
// (four days, more than any recording holds); from 100 hours on it stays at "99:59:59", so that
// a line keeps the fixed width by which every reader finds its time.
std::string TimeText(std::int64_t playTimeMs);
inline std::string TimeText(const TrdsData& r) {
    return TimeText(r.PlayTime);
}

// The time at the start of a list line.
struct TLineTime {
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;

    int TotalSeconds() const { return Hours * 3600 + Minutes * 60 + Seconds; }
    std::int64_t Milliseconds() const { return std::int64_t{TotalSeconds()} * 1000; }
    bool operator==(const TLineTime&) const = default;
};

// Reads a TimeText back: "hh:nn:ss", each field one or two digits with blanks around them
// allowed, hours 0..99, minutes and seconds 0..59; none for anything else.
std::optional<TLineTime> ReadTimeText(std::string_view text);

// The list line: TimeText, four spaces, the RadioText.
std::string LineText(const TrdsData& r);

} // namespace quillon
