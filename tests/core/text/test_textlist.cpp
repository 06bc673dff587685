// Building the list from records, the RT+ choosers and the automatic save.
#include "core/files/FileError.h"
#include "core/files/TextFile.h"
#include "core/text/TextList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Checks how BuildTextList turns records and options into the lines of the list and the entries of
// the RT+ choosers, and how AutoSaveTextList writes those lines to disk. Two small builders supply
// most records, one from a text and its time, the other from a pair of tag types. The list carries
// the save option it was built with, so the last test builds again after changing the options.
// That test works in a temporary folder of its own.
TrdsData Rec(const std::string& text, std::int64_t ms) {
    return TrdsData{text, ms, {}};
}

TrdsData Tags(TRTPlusType t1, TRTPlusType t2) {
    TrdsData r;
    r.RTPlus.Tag1Type = t1;
    r.RTPlus.Tag2Type = t2;
    return r;
}

TEST(TextList, ChooserItemsInOrderOfFirstAppearance) {
    // Tags 4 and 1 in the first record, 1 and 12 in a later one.
    const TRecordList records{Tags(rtpItemArtist, rtpItemTitle), Rec("no RT+", 0),
                              Tags(rtpItemTitle, rtpInfoNews), Tags(rtpNothing, rtpItemArtist)};
    // Nothing comes last although the record without RT+ stands second, ahead of InfoNews. A type
    // that appears again is listed once.
    const TTextList list = BuildTextList(records, TOptions{}, "");
    EXPECT_EQ(list.RTPlusTypesFound,
              (std::vector<TRTPlusType>{rtpItemArtist, rtpItemTitle, rtpInfoNews, rtpNothing}));
    // Same order as the types above, because a chooser's position serves as an index into them.
    EXPECT_EQ(list.ChooserItems,
              (std::vector<std::string>{"ItemArtist", "ItemTitle", "InfoNews", "Nothing"}));

    const TTextList none = BuildTextList({Rec("a", 0), Rec("b", 1)}, TOptions{}, "");
    EXPECT_EQ(none.ChooserItems, std::vector<std::string>{"Nothing"});
}

TEST(TextList, OneLinePerAcceptedRecordBehindTheOptionalHead) {
    const TRecordList records{Rec("Radio ABC", 3000), Rec("Radio ABC", 4000),
                              Rec("WERBUNG jetzt", 5000),
                              Rec("Gr\xFC\xDF"
                                  "e",
                                  3723456)};
    TOptions o;
    o.FilterList = {"", "werbung", ""}; // gaps in the grid leave no empty entries
    o.WriteFilename = true;
    const TTextList list = BuildTextList(records, o, "/rec/x.mp2");
    // The second "Radio ABC" repeats the last accepted text, and "WERBUNG jetzt" matches the
    // filter entry regardless of case, so two of the four records remain. 3723456 ms shows as
    // 01:02:03, without its milliseconds.
    EXPECT_EQ(list.Lines, (std::vector<std::string>{"/rec/x.mp2", "", "00:00:03    Radio ABC",
                                                    "01:02:03    Gr\xFC\xDF"
                                                    "e"}));
    EXPECT_FALSE(list.AutoSave);
    // Building again gives the same list: nothing carries over between builds.
    EXPECT_EQ(BuildTextList(records, o, "/rec/x.mp2").Lines, list.Lines);

    // A line break in the recording's name must not split the head line.
    EXPECT_EQ(BuildTextList(records, o, "/rec/Morgen\nMix\r.mp2").Lines.front(),
              "/rec/Morgen?Mix?.mp2");

    // Only empty entries are dropped; a single blank is a real filter that matches texts with a
    // space.
    EXPECT_EQ(ReadFilterList({"a", "", " "}), (std::vector<std::string>{"a", " "}));
    EXPECT_TRUE(BuildTextList({}, TOptions{}, "/rec/x.mp2").Lines.empty());
}

TEST(TextList, AutomaticFilterAppliesOnlyAfterTheMinutes) {
    // "Radio Hits" dominates the words; "Frozen" is rare.
    auto recording = [](std::int64_t lastMs) {
        TRecordList records;
        for (int k = 0; k < 20; ++k) {
            records.push_back(Rec("Radio Hits", k * 1000));
            // The changing letter keeps these lines in a long recording: "Radio", "Hits" and
            // "Frozen" occur 20 times each, but each letter from a to t only once, and one word
            // that is not frequent is enough. Alternating the two texts also keeps "Radio Hits"
            // from being dropped as a repeat.
            records.push_back(
                Rec("Frozen " + std::string(1, static_cast<char>('a' + k)), k * 1000 + 500));
        }
        // The last record's time counts as the length, so this value alone decides whether the
        // recording is long.
        records.back().PlayTime = lastMs;
        return records;
    };
    auto radioLines = [](const TTextList& list) {
        int n = 0;
        for (const std::string& l : list.Lines) n += l.ends_with("Radio Hits");
        return n;
    };
    const TOptions o; // automatic filter on from 30 minutes
    EXPECT_EQ(radioLines(BuildTextList(recording(20 * 60000), o, "")), 20);
    EXPECT_EQ(radioLines(BuildTextList(recording(30 * 60000), o, "")), 20); // not long
    const TTextList longList = BuildTextList(recording(40 * 60000), o, "");
    EXPECT_EQ(radioLines(longList), 0);
    EXPECT_EQ(longList.Lines.size(), 20u);
}

TEST(TextList, AutoSaveWritesTheHeadEvenWithoutAcceptedRecords) {
    std::string tmpl = (fs::temp_directory_path() / "quillon-textlist-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so tmpl holds the real folder name from here on.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path file = fs::path(tmpl) / "x.rds.txt";

    TOptions o;
    o.FilterList = {"a"};
    TTextList list = BuildTextList({Rec("a", 0)}, o, "/rec/x.mp2");
    AutoSaveTextList(list, file.string()); // option off: nothing
    EXPECT_FALSE(fs::exists(file));

    o.AutoSave = true;
    o.WriteFilename = true;
    list = BuildTextList({Rec("a", 0)}, o, "/rec/x.mp2");
    EXPECT_TRUE(list.AutoSave);
    AutoSaveTextList(list, file.string());
    EXPECT_EQ(LoadTextFile(file.string()), (std::vector<std::string>{"/rec/x.mp2", ""}));
    // The path has 10 bytes and its CR LF makes 12; the empty line adds another CR LF, giving 14.
    EXPECT_EQ(fs::file_size(file), 14u);
    fs::remove_all(tmpl);
}

} // namespace
} // namespace quillon
