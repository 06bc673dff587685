// The section "Cut" of the settings file: defaults, the range of the pause search, round trip.
#include "core/CutSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using test::TempDirTest;
using test::WriteFile;

class CutSettingsTest : public TempDirTest {};

TEST_F(CutSettingsTest, MissingFileOrKeysGiveTheDefaults) {
    const TCutSettings d;
    const TCutSettings none = LoadCutSettings((dir / "none.ini").string());
    EXPECT_EQ(none.AlignToPauses, d.AlignToPauses);
    EXPECT_EQ(none.PauseSeconds, 10);
    EXPECT_EQ(none.TargetFolder, "");
}

TEST_F(CutSettingsTest, PauseSecondsStayWithinTheirRange) {
    const struct {
        const char* stored;
        int read;
    } cases[] = {{"7", 7}, {"0", 1}, {"-3", 1}, {"500", 60}, {"0x10", 16}, {"zehn", 10}};
    const std::string ini = (dir / "Quillon.ini").string();
    for (const auto& c : cases) {
        WriteFile(ini, std::string("[Cut]\r\nPauseSeconds=") + c.stored + "\r\n");
        EXPECT_EQ(LoadCutSettings(ini).PauseSeconds, c.read) << c.stored;
    }
}

// The folder of a per-user settings file is made; a folder name keeps its blanks.
TEST_F(CutSettingsTest, SavedSettingsReadBack) {
    const std::string ini = (dir / "sub" / "Quillon.ini").string();
    const TCutSettings saved{false, 25, " /srv/Musik mit Blanks "};
    SaveCutSettings(ini, saved);
    const TCutSettings read = LoadCutSettings(ini);
    EXPECT_EQ(read.AlignToPauses, false);
    EXPECT_EQ(read.PauseSeconds, 25);
    EXPECT_EQ(read.TargetFolder, saved.TargetFolder);
}

} // namespace
} // namespace quillon
