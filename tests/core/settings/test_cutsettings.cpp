// The section "Cut" of the settings file: defaults, the range of the pause search, round trip,
// and the folder that "Zielordner" names.
#include "core/settings/CutSettings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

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

// "Zielordner" as a shell reads a path: "~" is the home folder, a relative path lies in the
// recording's folder.
TEST(CutTargetFolder, ReadsTheTypedFolderAsAShellDoes) {
    const char* saved = std::getenv("HOME");
    const std::string savedHome = saved != nullptr ? saved : "";
    ::setenv("HOME", "/home/tester", 1);
    const struct {
        const char* typed;
        const char* folder;
    } cases[] = {
        {"", "/srv/aufnahmen"},
        {"~", "/home/tester"},
        {"~/", "/home/tester"},
        {"~/Musik", "/home/tester/Musik"},
        {"~/Musik/../Hörspiel/", "/home/tester/Hörspiel"},
        {"Musik", "/srv/aufnahmen/Musik"},
        {"./Musik/", "/srv/aufnahmen/Musik"},
        {"../Musik", "/srv/Musik"},
        {"Musik/~", "/srv/aufnahmen/Musik/~"},
        {"/mnt/usb/Musik", "/mnt/usb/Musik"},
        {"~root", "/root"},
        {"~root/Musik", "/root/Musik"},
        // A name the user database does not know is a folder's name, as in a shell.
        {"~kein-nutzer-xyz/Musik", "/srv/aufnahmen/~kein-nutzer-xyz/Musik"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutTargetFolder(c.typed, "/srv/aufnahmen"), c.folder) << c.typed;

    // Without HOME the user database names the home folder.
    ::unsetenv("HOME");
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(CutTargetFolder("~/Musik", "/srv/aufnahmen"),
              (std::filesystem::path(me->pw_dir) / "Musik").lexically_normal().string());
    ::setenv("HOME", savedHome.c_str(), 1);
    if (saved == nullptr) ::unsetenv("HOME");
}

} // namespace
} // namespace quillon
