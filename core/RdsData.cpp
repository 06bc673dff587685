/*
 * Formats a record's play time and its text as one list line.
 */
#include "core/RdsData.h"

#include <cstdio>

namespace quillon {

std::string TimeText(std::int64_t playTimeMs) {
    // A negative time shows as 00:00:00; its remainders would otherwise print minus signs.
    if (playTimeMs < 0) playTimeMs = 0;
    const std::int64_t seconds = playTimeMs / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

std::string LineText(const TrdsData& r) {
    return TimeText(r.PlayTime) + "    " + r.RadioText;
}

} // namespace quillon
