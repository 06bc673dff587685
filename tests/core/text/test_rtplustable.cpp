// The RT+ table: one row per change of the two chosen content types.
#include "core/text/RTPlusTable.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillon {
namespace {

// A record at `seconds` with a title tag and an artist tag.
TrdsData TitleArtist(int seconds, const std::string& title, const std::string& artist) {
    TrdsData r;
    r.PlayTime = seconds * 1000;
    r.RTPlus.Tag1Type = rtpItemTitle;
    r.RTPlus.Tag1Text = title;
    r.RTPlus.Tag2Type = rtpItemArtist;
    r.RTPlus.Tag2Text = artist;
    return r;
}

const TRTPlusRow Empty{};

TEST(RTPlusTable, OneRowPerChangeEndingWithAnEmptyRow) {
    const TRecordList records{TitleArtist(1, "T1", "A1"), TitleArtist(2, "T1", "A1"),
                              TitleArtist(3, "T2", "A1"), TitleArtist(4, "T2", "A2")};
    EXPECT_EQ(
        RTPlusTableRows(records, rtpItemTitle, rtpItemArtist),
        (std::vector<TRTPlusRow>{
            {"00:00:01", "T1", "A1"}, {"00:00:03", "T2", ""}, {"00:00:04", "", "A2"}, Empty}));
    // Only the first chooser set: rows only for title changes.
    EXPECT_EQ(RTPlusTableRows(records, rtpItemTitle, std::nullopt),
              (std::vector<TRTPlusRow>{{"00:00:01", "T1", ""}, {"00:00:03", "T2", ""}, Empty}));
    // The same type in both: only column 1 is filled.
    EXPECT_EQ(RTPlusTableRows(records, rtpItemArtist, rtpItemArtist),
              (std::vector<TRTPlusRow>{{"00:00:01", "A1", ""}, {"00:00:04", "A2", ""}, Empty}));
    EXPECT_EQ(RTPlusTableRows(records, std::nullopt, std::nullopt), std::vector<TRTPlusRow>{Empty});
}

TEST(RTPlusTable, RemembersOnlyTheLastTextOfEachColumn) {
    // T1, T2, T1 gives three rows; a title equal to the current artist is never shown.
    const TRecordList records{TitleArtist(1, "T1", "A1"), TitleArtist(2, "T2", "A1"),
                              TitleArtist(3, "T1", "A1"), TitleArtist(4, "A1", "A1")};
    EXPECT_EQ(
        RTPlusTableRows(records, rtpItemTitle, rtpItemArtist),
        (std::vector<TRTPlusRow>{
            {"00:00:01", "T1", "A1"}, {"00:00:02", "T2", ""}, {"00:00:03", "T1", ""}, Empty}));

    // Two tags of one record with the chosen type: the second text stays in the cell.
    TrdsData both = TitleArtist(5, "X", "Y");
    both.RTPlus.Tag2Type = rtpItemTitle;
    EXPECT_EQ(RTPlusTableRows({both}, rtpItemTitle, std::nullopt),
              (std::vector<TRTPlusRow>{{"00:00:05", "Y", ""}, Empty}));

    // Records without RT+ carry rtpNothing with empty texts: choosing Nothing shows nothing.
    EXPECT_EQ(RTPlusTableRows({TrdsData{"text", 1000, {}}}, rtpNothing, rtpNothing),
              std::vector<TRTPlusRow>{Empty});
}

TEST(RTPlusTable, ChoosersIndexTheFoundTypes) {
    const std::vector<TRTPlusType> found{rtpItemArtist, rtpItemTitle, rtpNothing};
    EXPECT_EQ(ChosenRTPlusType(found, 1), rtpItemTitle);
    EXPECT_EQ(ChosenRTPlusType(found, 2), rtpNothing);
    EXPECT_EQ(ChosenRTPlusType(found, -1), std::nullopt);
    EXPECT_EQ(ChosenRTPlusType(found, 3), std::nullopt);
}

} // namespace
} // namespace quillon
