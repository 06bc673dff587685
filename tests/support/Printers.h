// Readable gtest output for the core's records.
#pragma once

#include "core/RdsData.h"

#include <ostream>

namespace quillon {

inline void PrintTo(const TRTPlus& p, std::ostream* os) {
    *os << "{" << RTPlusTypeName(p.Tag1Type) << " \"" << p.Tag1Text << "\", "
        << RTPlusTypeName(p.Tag2Type) << " \"" << p.Tag2Text << "\", toggle " << int(p.ItemToggle)
        << ", running " << int(p.ItemRunning) << "}";
}

inline void PrintTo(const TrdsData& r, std::ostream* os) {
    *os << TimeText(r) << " (" << r.PlayTime << " ms) \"" << r.RadioText << "\" ";
    PrintTo(r.RTPlus, os);
}

} // namespace quillon
