/*
 * Wires the stages through callbacks that capture this, hence no copying; after a PES loss the
 * framer and UECP assembler are reset, while decoded texts stay.
 */
#include "core/rds/RDSParser.h"

namespace quillon {

TRDSParser::TRDSParser() {
    framer_.OnAncillaryData = [this](const TAncillaryData& data) { uecp_.Input(data); };
    uecp_.OnUecpFrame = [this](const std::uint8_t* frame, int length) {
        decoder_.Input(frame, length);
    };
    decoder_.OnRadioText = [this] {
        if (OnRadioText) OnRadioText(*this);
    };
    decoder_.OnRTPlus = [this] {
        if (OnRTPlus) OnRTPlus(*this);
    };
}

void TRDSParser::OnPesLoss() {
    framer_.Reset();
    uecp_.Reset();
}

} // namespace quillon
