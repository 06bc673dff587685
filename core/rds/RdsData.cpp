/*
 * Formats play times as fixed-width "hh:nn:ss" text, parses that text back, and builds list lines
 * from records. Milliseconds are lost on the way, so a time read back is the start of its second.
 */
#include "core/rds/RdsData.h"

#include <algorithm>
#include <cstdio>

namespace quillon {

namespace {

constexpr std::int64_t kLastSecond = 100 * 3600 - 1; // 99:59:59

// A two-character field: one or two digits, blanks around them allowed; -1 else.
int TimeField(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    if (field.empty()) return -1;
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string TimeText(std::int64_t playTimeMs) {
    // Negative times become 0. 3725999 ms gives 3725 seconds and thus "01:02:05".
    const std::int64_t seconds = std::clamp<std::int64_t>(playTimeMs / 1000, 0, kLastSecond);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::optional<TLineTime> ReadTimeText(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
    const TLineTime time{TimeField(text.substr(0, 2)), TimeField(text.substr(3, 2)),
                         TimeField(text.substr(6, 2))};
    // TimeField reports a bad field as -1. Hours need no upper check, since two digits cannot
    // exceed 99.
    if (time.Hours < 0 || time.Minutes < 0 || time.Minutes > 59 || time.Seconds < 0 ||
        time.Seconds > 59)
        return std::nullopt;
    return time;
}

std::string LineText(const TrdsData& r) {
    return TimeText(r.PlayTime) + "    " + r.RadioText;
}

} // namespace quillon
