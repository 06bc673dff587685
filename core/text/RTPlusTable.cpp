#include "core/text/RTPlusTable.h"

namespace quillon {

std::optional<TRTPlusType> ChosenRTPlusType(const std::vector<TRTPlusType>& typesFound,
                                            int itemIndex) {
    if (itemIndex < 0 || static_cast<std::size_t>(itemIndex) >= typesFound.size())
        return std::nullopt;
    return typesFound[static_cast<std::size_t>(itemIndex)];
}

std::vector<TRTPlusRow> RTPlusTableRows(const TRecordList& records,
                                        std::optional<TRTPlusType> type1,
                                        std::optional<TRTPlusType> type2) {
    std::vector<TRTPlusRow> rows(1);
    std::string last1;
    std::string last2;
    for (const TrdsData& r : records) {
        bool rowUsed = false;
        // A text equal to the one last shown in either column is not shown again.
        auto look = [&](TRTPlusType type, const std::string& text) {
            if (text.empty()) return;
            if (type1 && type == *type1 && text != last1 && text != last2) {
                rows.back().Col1 = text;
                last1 = text;
                rowUsed = true;
            }
            if (type2 && type == *type2 && text != last2 && text != last1) {
                rows.back().Col2 = text;
                last2 = text;
                rowUsed = true;
            }
        };
        look(r.RTPlus.Tag1Type, r.RTPlus.Tag1Text);
        look(r.RTPlus.Tag2Type, r.RTPlus.Tag2Text);
        if (rowUsed) {
            rows.back().Time = TimeText(r);
            rows.emplace_back();
        }
    }
    return rows;
}

} // namespace quillon
