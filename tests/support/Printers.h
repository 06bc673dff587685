// Readable gtest output for the core's records and titles. Every test file that compares them
// includes this, so that no file links gtest's byte dump for them instead.
#pragma once

#include "core/rds/RdsData.h"
#include "core/titles/Titles.h"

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

inline void PrintTo(const TTitle& t, std::ostream* os) {
    *os << "[" << t.Start << ", " << t.End << ") \"" << t.Artist << "\" - \"" << t.Title << "\" ("
        << t.Album << ")";
}

} // namespace quillon
