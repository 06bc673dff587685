// The file name of a cut title, and the file while it is written.
#include "core/files/FileError.h"
#include "core/titles/TitleFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace quillon;
using namespace quillon::test;

// Checks which file name a cut title gets and how its file passes through the last steps of
// writing. The first test gives titles and a recording path to TitleFileStem() and compares the
// stem. The second takes a TTitleFile through Append(), Complete() and Name() in that order, hands
// Name() the result of the flush, and then lists the folder to see what is left there.
TEST(TitleFileStem, GivesNamesThatEveryCommonFileSystemTakes) {
    // The limit counts bytes, not characters: 198 letters and three two-byte umlauts make 204
    // bytes. The expected stem keeps 198 + 2 = 200 of them, so the cut falls between two
    // characters and no umlaut is split.
    const std::string longTitle = std::string(198, 'a') + "äöü";
    const struct {
        TTitle title;
        std::string recording;
        std::string stem;
    } cases[] = {
        {{0, 1, "AC/DC", "Back in Black", ""}, "demo.mp2", "AC_DC - Back in Black"},
        {{0, 1, "AC/DC", "Back: In * Black?", ""}, "demo.mp2", "AC_DC - Back_ In _ Black_"},
        // What FAT, exFAT and NTFS refuse, one by one.
        {{0, 1, "", "a\\b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a:b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a*b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a?b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a\"b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a<b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a>b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", "a|b", ""}, "demo.mp2", "a_b"},
        {{0, 1, "", ".hidden\ttab\x7F", ""}, "demo.mp2", "_hidden_tab_"},
        {{0, 1, "", "..", ""}, "demo.mp2", "_."},
        {{0, 1, "", longTitle, ""}, "demo.mp2", std::string(198, 'a') + "ä"},
        {{0, 1, "", "Caf\xE9 \xC0\x80", ""}, "demo.mp2", "Caf_ __"},
        // Device names, whatever the extension, in any case; longer names are free.
        {{0, 1, "", "CON", ""}, "demo.mp2", "CON_"},
        {{0, 1, "", "nul.Remix", ""}, "demo.mp2", "nul_.Remix"},
        {{0, 1, "", "Com1", ""}, "demo.mp2", "Com1_"},
        {{0, 1, "", "LPT9", ""}, "demo.mp2", "LPT9_"},
        {{0, 1, "", "Aux", ""}, "demo.mp2", "Aux_"},
        {{0, 1, "", "COM10", ""}, "demo.mp2", "COM10"},
        {{0, 1, "", "Con Te Partirò", ""}, "demo.mp2", "Con Te Partirò"},
        // Without artist and title: the recording's name, as valid UTF-8.
        {{3723456, 4000000, "", "", ""}, "demo.mp2", "demo 01-02-03"},
        {{3000, 4000, "", "", ""}, "Welle \xFC.mp2", "Welle _ 00-00-03"},
    };
    // The stem must carry neither this folder nor the extension: without artist and title,
    // /rec/demo.mp2 at 3723456 ms gives "demo 01-02-03", with the milliseconds dropped.
    for (const auto& c : cases)
        EXPECT_EQ(TitleFileStem(c.title, "/rec/" + c.recording), c.stem) << c.title.Title;
}

namespace {

using TitleFileTest = TempDirTest;

// The iteration order is unspecified, so comparing the result with a fixed list works only for
// folders with at most one entry, as here.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

} // namespace

TEST_F(TitleFileTest, AFileWhoseFlushFailedIsNeverNamed) {
    const std::uint8_t bytes[] = {0xFF, 0xFD, 0x00, 0x00};
    const struct {
        int syncError;
        bool stopsTheCut;
        std::string error; // how Error() ends
    } cases[] = {
        {0, false, ""},
        {EIO, true, ""},                                                   // any file would fail
        {EBADF, false, "kann nicht erstellt werden. Bad file descriptor"}, // this file alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.syncError);
        // A folder per case keeps a file left by one case out of the listing of the next.
        const fs::path out = dir / std::to_string(c.syncError);
        fs::create_directory(out);
        TTitleFile file({0, 1000, "", "Titel", ""}, (out / "Titel").string(), "rec.mp2", -1);
        file.Append({bytes, sizeof bytes, -1, 0, false});
        file.Complete();
        ASSERT_NE(file.Unnamed(), nullptr);
        int n = 1;
        if (c.stopsTheCut) {
            EXPECT_THROW(file.Name(n, c.syncError), TFileError);
        } else {
            EXPECT_EQ(file.Name(n, c.syncError), c.syncError ? "" : (out / "Titel.mp2").string());
        }
        EXPECT_TRUE(file.Error().ends_with(c.error)) << file.Error();
        // Asked again, as after a failure that stopped the cut, nothing changes.
        EXPECT_EQ(file.Unnamed(), nullptr);
        // A flush result of 0 must neither revive a file that failed before nor name a finished
        // one twice.
        EXPECT_EQ(file.Name(n, 0), "");
        // After a failed flush the folder must be empty: the file used while writing has to go as
        // well, not just the final name.
        EXPECT_EQ(NamesIn(out),
                  c.syncError ? std::vector<std::string>{} : std::vector<std::string>{"Titel.mp2"});
    }
}
