// The RT+ table: one row per change of the tag texts of two chosen content types.
#pragma once

#include "core/rds/RTPlus.h"
#include "core/rds/RdsData.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct TRTPlusRow {
    std::string Time; // "hh:nn:ss" of the record that brought the change
    std::string Col1; // text of the first chosen type, empty when it did not change
    std::string Col2; // text of the second chosen type, empty when it did not change

    bool operator==(const TRTPlusRow&) const = default;
};

// The type a chooser stands for: entry itemIndex of the found types; none for -1 (no
// selection) or an index outside the list.
std::optional<TRTPlusType> ChosenRTPlusType(const std::vector<TRTPlusType>& typesFound,
                                            int itemIndex);

// The table's rows record by record, as the records arrive.
class TRTPlusRowWalk {
public:
    TRTPlusRowWalk(std::optional<TRTPlusType> type1, std::optional<TRTPlusType> type2)
        : type1_(type1), type2_(type2) {}
    // The row the record brings, when it changes a chosen column.
    std::optional<TRTPlusRow> Add(const TrdsData& record);

private:
    std::optional<TRTPlusType> type1_, type2_;
    std::string last1_, last2_; // the texts last shown in each column
};

// The table's rows for the two chosen types over all records, ending with one empty row as
// the window shows it. A type that is not chosen leaves its column empty.
std::vector<TRTPlusRow> RTPlusTableRows(const TRecordList& records,
                                        std::optional<TRTPlusType> type1,
                                        std::optional<TRTPlusType> type2);

} // namespace quillon
