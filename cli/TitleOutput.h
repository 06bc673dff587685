// quillon-scan --titles: a recording's titles as text, tab-separated values, JSON or a CUE sheet.
#pragma once

#include "core/titles/Titles.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

enum class TTitleFormat { Text, Tsv, Json };

// The output for one recording; pid is the followed PID of a transport stream. cuts, when given,
// holds each title as the cut would cut it (the pause search's times, see CutTitle): text shows
// these times in place of the RT+ times, tsv adds them as two columns at the end and JSON as
// cut_start_ms and cut_end_ms.
std::string TitlesOutput(const std::string& path, std::optional<std::uint16_t> pid,
                         std::int64_t durationMs, const TTitleList& titles, TTitleFormat format,
                         const TTitleList* cuts = nullptr);

// One CUE sheet for several recordings: a FILE block for each, in the order they are added,
// whose tracks are numbered on from the block before.
class TCueSheet {
public:
    struct TBlock {
        std::string Text;    // the FILE block; empty when the recording cannot have one
        std::string Message; // lines for stderr: why there is no block, or what readers miss
        bool Failed = false; // no block for a recording with titles
    };

    // The block of a recording with at least one title. A name that the quoted FILE entry
    // cannot hold gives no block; tracks past 99 and times past 99 minutes are written, with a
    // warning, since CUE readers stop there.
    TBlock Add(const std::string& path, const TTitleList& titles);

private:
    int tracks_ = 0;
    bool trackWarned_ = false;
};

// "mm:ss:ff" of a play time as a CUE sheet counts it: 75 frames per second, minutes unbounded.
std::string CueTime(std::int64_t ms);

// A text as a CUE sheet's TITLE or PERFORMER: in double quotes, which it cannot hold itself,
// without backslashes, which readers take for escapes, and without line breaks.
std::string CueText(std::string text);

} // namespace quillon
