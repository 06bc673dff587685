// The last stage of a scan: UECP frames into RadioText and RT+ messages.
#pragma once

#include "core/rds/RTPlus.h"

#include <cstdint>
#include <functional>
#include <string>

namespace quillon {

// Removes control characters and runs of spaces from decoded RDS text and trims it.
std::string CleanRdsText(const std::string& received);

// Windows-1252 code of an RDS character (0x80..0xFF); other codes map to themselves.
std::uint8_t RdsCharToCp1252(std::uint8_t c);

class TRadioTextDecoder {
public:
    // A RadioText message decoded: RadioText and ReceivedText hold it.
    std::function<void()> OnRadioText;
    // An RT+ message decoded for the RadioText received last: RTPlus holds it.
    std::function<void()> OnRTPlus;

    // One UECP frame, from its start byte to its stop byte: its message elements are walked,
    // RadioText (0x0A) and RT+ (ODA 0x46, application 0x4BD7) decoded.
    void Input(const std::uint8_t* frame, int length);

    const std::string& RadioText() const { return radioText_; }
    // The last RadioText as received, one character per position up to the 0x0D; RT+ markers
    // count positions in this text.
    const std::string& ReceivedText() const { return receivedText_; }
    const TRTPlus& RTPlus() const { return rtPlus_; }

private:
    // Decode the message element at position k of the frame f of length n and return the
    // number of frame bytes it occupies.
    int DecodeRadioText(const std::uint8_t* f, int n, int k);
    int DecodeRTPlus(const std::uint8_t* f, int n, int k);

    std::string radioText_;
    std::string receivedText_;
    TRTPlus rtPlus_;
};

} // namespace quillon
