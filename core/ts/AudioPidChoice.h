// The PID dialog's logic: the text of each chooser item and the PID that a typed or chosen text
// names.
#pragma once

#include "core/ts/AudioPids.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillon {

// The chooser's item text: the name, or the PID in decimal when there is none.
std::string PidItemText(const TrdsApid& entry);

// The text typed or chosen in the PID dialog is not a number and names no channel.
struct TConversionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The PID chosen by the dialog's text: the first entry whose name contains the text, else the
// text as an integer (low 16 bits). Throws TConversionError "'%s' ist kein gültiger Integerwert"
// (UTF-8, like every user-facing message of the core).
std::uint16_t ChooseAudioPid(const TPidList& pids, const std::string& text);

} // namespace quillon
