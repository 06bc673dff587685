// quillon-scan --titles: a recording's titles as text, tab-separated values, JSON or a CUE sheet.
#pragma once

#include "core/Titles.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

enum class TTitleFormat { Text, Tsv, Json, Cue };

// The output for one recording; pid is the followed PID of a transport stream.
std::string TitlesOutput(const std::string& path, std::optional<std::uint16_t> pid,
                         std::int64_t durationMs, const TTitleList& titles, TTitleFormat format);

// "mm:ss:ff" of a play time as a CUE sheet counts it: 75 frames per second, minutes unbounded.
std::string CueTime(std::int64_t ms);

} // namespace quillon
