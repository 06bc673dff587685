// quillon-scan --follow FILE and quillon-scan -: a recording followed while it is being
// written, or read from standard input, each line printed once it can no longer change.
#pragma once

#include "core/rds/RTPlus.h"
#include "core/settings/Options.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

enum class TFollowMode { List, Raw, RTPlus, Titles, Cut };
enum class TFollowFormat { Text, Tsv, Json };

struct TFollowRequest {
    std::string Path; // "-": standard input
    TFollowMode Mode = TFollowMode::List;
    TFollowFormat Format = TFollowFormat::Text; // json: one object per line (JSON Lines)
    std::optional<std::uint16_t> Pid;           // none: the first audio PID of a stream
    std::optional<TRTPlusType> Type1, Type2;    // --rtplus
    TOptions Options;                           // the list's options
    bool Save = false;  // the list is saved at the end, automatic filter included
    bool Quiet = false; // no notes on stderr
    std::string CutFolder;
    std::int64_t AdjustMs = 0;
    std::optional<std::int64_t> IdleMs; // the end after this long without growth
};

// Follows the recording until `stop` turns true, until it has not grown for IdleMs, or until
// standard input ends, printing through `print`. Records, rows and titles complete at a stop
// are printed, the ones still open are not; at the other ends the recording counts as
// finished, so its last record and title are complete. Returns the exit status: 1 when the
// file cannot be read, became shorter or was replaced, or a title could not be cut.
int Follow(const TFollowRequest& request, const std::atomic<bool>& stop,
           const std::function<void(std::string_view)>& print);

} // namespace quillon
