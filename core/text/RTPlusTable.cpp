/*
 * Turns records into the rows of a two-column table. RTPlusTableRows feeds the records in order to
 * one TRTPlusRowWalk, which remembers the text last shown in each column and returns a row when a
 * record changes one. The order matters, since each result depends on the records before it.
 */
#include "core/text/RTPlusTable.h"

namespace quillon {

std::optional<TRTPlusType> ChosenRTPlusType(const std::vector<TRTPlusType>& typesFound,
                                            int itemIndex) {
    // In a list from CollectRTPlusTypes the last index is valid and gives rtpNothing, not an empty
    // optional.
    if (itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= typesFound.size())
        return std::nullopt;
    return typesFound[static_cast<std::size_t>(itemIndex)];
}

std::optional<TRTPlusRow> TRTPlusRowWalk::Add(const TrdsData& record) {
    TRTPlusRow row;
    bool rowUsed = false;
    // A text equal to the one last shown in either column is not shown again.
    auto look = [&](TRTPlusType type, const std::string& text) {
        if (text.empty()) return;
        if (type1_ && type == *type1_ && text != last1_ && text != last2_) {
            row.Col1 = text;
            last1_ = text;
            rowUsed = true;
        }
        // When both columns have the same type, the block above has just set last1_ to this text,
        // so the second column stays empty.
        if (type2_ && type == *type2_ && text != last2_ && text != last1_) {
            row.Col2 = text;
            last2_ = text;
            rowUsed = true;
        }
    };
    // Both tags share one row, and the first tag's text already counts as shown when the second is
    // checked.
    look(record.RTPlus.Tag1Type, record.RTPlus.Tag1Text);
    look(record.RTPlus.Tag2Type, record.RTPlus.Tag2Text);
    if (!rowUsed) return std::nullopt;
    row.Time = TimeText(record);
    return row;
}

std::vector<TRTPlusRow> RTPlusTableRows(const TRecordList& records,
                                        std::optional<TRTPlusType> type1,
                                        std::optional<TRTPlusType> type2) {
    std::vector<TRTPlusRow> rows;
    TRTPlusRowWalk walk(type1, type2);
    for (const TrdsData& r : records)
        if (std::optional<TRTPlusRow> row = walk.Add(r)) rows.push_back(std::move(*row));
    rows.emplace_back(); // the empty row for the next change
    return rows;
}

} // namespace quillon
