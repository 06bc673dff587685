/*
 * Turns the dialog's text back into a PID, trying the entries' names before reading the text as a
 * number, which is how an item shown as a bare decimal PID resolves.
 */
#include "core/ts/AudioPidChoice.h"

#include "core/text/Cp1252.h"

#include <charconv>
#include <cstdint>

namespace quillon {

std::string PidItemText(const TrdsApid& entry) {
    return entry.Name.empty() ? std::to_string(entry.Pid) : entry.Name;
}

std::uint16_t ChooseAudioPid(const TPidList& pids, const std::string& text) {
    // An empty text would be found in every name, so it skips the search and fails below, where no
    // digits are left.
    if (!text.empty()) {
        for (const TrdsApid& entry : pids)
            if (!entry.Name.empty() && entry.Name.find(text) != std::string::npos) return entry.Pid;
    }
    // Decimal, or hexadecimal with "$" or "0x"; optional sign; leading blanks allowed.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    }
    std::int64_t value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, base);
    // Trailing characters fail, even a blank. Hexadecimal may reach 0xFFFFFFFF; a decimal value
    // above 2147483647 fails, with one more allowed after a minus.
    if (first == last || ec != std::errc() || end != last || value > 0xFFFFFFFFLL ||
        (base == 10 && value > 0x7FFFFFFFLL + (negative ? 1 : 0)))
        throw TConversionError("'" + Cp1252ToUtf8(text) + "' ist kein gültiger Integerwert");
    if (negative) value = -value;
    // The value wraps to 16 bits: "-1" gives 65535, and "65793" gives 257, as "$101" does.
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

} // namespace quillon
