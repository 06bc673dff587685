// The program's settings: defaults, odd values, round trip, key order and failed saves.
#include "core/files/FileError.h"
#include "core/settings/Settings.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the string behind it must outlive the object; the
    // callers here pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, because setenv and unsetenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // old_ tells "was unset" from "was set but empty", so an empty variable comes back as
        // empty and is not removed. Nested objects for one name must end in reverse order, which
        // block scopes ensure.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly after later code had changed it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SettingsTest : public test::TempDirTest {
protected:
    void SetUp() override {
        // The base class has to set up first, because the path of the ini file is built from dir.
        TempDirTest::SetUp();
        ini_ = (dir / "Quillon.ini").string();
    }
    void Put(const std::string& content) const { test::WriteFile(ini_, content); }
    std::string Get() const { return test::ReadFile(ini_); }

    std::string ini_;
};

TEST_F(SettingsTest, MissingFileOrPositionOnlyGivesTheDesignedOptions) {
    EXPECT_FALSE(SettingsFileExists(ini_));
    EXPECT_EQ(LoadOptions(ini_), TOptions{});
    EXPECT_EQ(LoadPosition(ini_), TWindowPosition{});
    EXPECT_TRUE(ReadInstance(ini_));

    // A file that holds nothing but a position must count as existing and still leave the options
    // at their defaults, so the two loaders cannot depend on each other's section.
    Put("[Position]\r\nX=-20\r\nY=35\r\nH=300\r\nAlwaysOnTop=1\r\n");
    EXPECT_TRUE(SettingsFileExists(ini_));
    EXPECT_EQ(LoadOptions(ini_), TOptions{});
    EXPECT_TRUE(ReadInstance(ini_));
    const TWindowPosition pos = LoadPosition(ini_);
    EXPECT_EQ(pos, (TWindowPosition{-20, 35, 300, true}));
}

TEST_F(SettingsTest, OddValuesAreReadAsTheControlsWouldTakeThem) {
    Put("[options]\n"
        "UseFilterlist=2\n"
        "Successive=0\n"
        "instance=0\n"
        "sleeptime=1500\n"
        "SimilarPos=250\n"
        "AutoFilterPos=0x20\n"
        "Minute=abc\n"
        "Volume=-5\n"
        "Player=7\n"
        "[Filterlist]\n"
        "0=  word  \n"
        "1=second\n"
        "3=behind a gap\n");
    // Section and key names match in any case here ("[options]", "instance"). A flag of 2 counts
    // as set, numbers beyond a limit move to it (250 becomes 100, -5 becomes 0, Player 7 becomes
    // 2), 0x20 is read as hexadecimal 32, and text such as "abc" gives the default, 30.
    const TOptions o = LoadOptions(ini_);
    EXPECT_TRUE(o.UseFilterlist);
    EXPECT_FALSE(o.Successive);
    EXPECT_FALSE(o.Instance);
    EXPECT_EQ(o.SleepTime, 1500);
    EXPECT_EQ(o.SimilarPos, 100);
    EXPECT_EQ(o.AutoFilterPos, 32);
    EXPECT_EQ(o.Minute, 30);
    EXPECT_EQ(o.Volume, 0);
    EXPECT_EQ(o.Player, 2);
    // Blanks around an unquoted entry are dropped, and reading stops at the first missing number:
    // without a 2, entry 3 is not reached.
    EXPECT_EQ(o.FilterList, (std::vector<std::string>{"word", "second"}));
    EXPECT_FALSE(ReadInstance(ini_));

    // Hexadecimal may also be written with a dollar sign, so $20 gives 32, and 999 minutes come
    // down to the upper limit of 180. An entry with an empty value ends the list just as a missing
    // number does, so "b" is not read.
    Put("[Options]\nMinute=999\nPlayer=1\nSimilarPos=$20\n[Filterlist]\n0=a\n1=\n2=b\n");
    const TOptions p = LoadOptions(ini_);
    EXPECT_EQ(p.Minute, 180);
    EXPECT_EQ(p.Player, 1);
    EXPECT_EQ(p.SimilarPos, 32);
    EXPECT_EQ(p.FilterList, (std::vector<std::string>{"a"}));
}

TEST_F(SettingsTest, SaveThenLoadGivesTheSameOptions) {
    // The flags and numbers up to Volume differ from the defaults, so a key that the save or the
    // load left out would show up as a mismatch. SleepTime stays at its default, because
    // SaveOptions does not write it and the comparison would otherwise fail.
    TOptions o;
    o.UseFilterlist = false;
    o.Successive = false;
    o.AutoSave = true;
    o.MatchCase = true;
    o.WriteFilename = true;
    o.Instance = false;
    o.AutoSaveOptions = false;
    o.Similar = true;
    o.SimilarPos = 42;
    o.AutoFilter = false;
    o.AutoFilterPos = 0;
    o.Minute = 180;
    o.OnlyAuto = true;
    o.Volume = 7;
    o.Player = 0;
    // These entries would change if they were stored bare: blanks at the ends would be trimmed and
    // outer quotes could be taken for quoting. The bytes above 0x7F must pass through unconverted.
    o.FilterList = {"plain",    "  lead and trail  ", "   ",         "\"quoted\"",
                    "'single'", "\xc4rger \xfc\xdf",  "tail blank ", "last"};
    SaveOptions(ini_, o);
    EXPECT_EQ(LoadOptions(ini_), o);

    // The file now holds entries 0 to 7. If the shorter list only replaced entry 0, the load would
    // carry on with the old entries from 1 upwards.
    o.FilterList = {"one"};
    o.Player = 1;
    SaveOptions(ini_, o);
    EXPECT_EQ(LoadOptions(ini_), o) << "old entries behind the new list are gone";
}

TEST_F(SettingsTest, FreshFileHoldsTheKeysInTableOrder) {
    TOptions o;
    o.Player = 9; // no radio button of its own: stored as "Intern"
    o.FilterList = {"A", "", "B c"};
    SavePosition(ini_, TWindowPosition{12, -3, 700, true});
    SaveOptions(ini_, o);
    // The sections stand in the order of the two saves, position first. The empty filter entry is
    // left out and the numbering closes up, so "B c" is stored as 1; a gap or an empty value there
    // would end the list on loading.
    EXPECT_EQ(Get(), "[Position]\r\n"
                     "X=12\r\n"
                     "Y=-3\r\n"
                     "H=700\r\n"
                     "AlwaysOnTop=1\r\n"
                     "[Options]\r\n"
                     "UseFilterlist=1\r\n"
                     "Successive=1\r\n"
                     "AutoSave=0\r\n"
                     "MatchCase=0\r\n"
                     "WriteFilename=0\r\n"
                     "Instance=1\r\n"
                     "AutoSaveOptions=1\r\n"
                     "Similar=0\r\n"
                     "SimilarPos=0\r\n"
                     "AutoFilter=1\r\n"
                     "AutoFilterPos=70\r\n"
                     "Minute=30\r\n"
                     "OnlyAuto=0\r\n"
                     "Volume=100\r\n"
                     "Player=2\r\n"
                     "[Filterlist]\r\n"
                     "0=A\r\n"
                     "1=B c\r\n");
    EXPECT_EQ(LoadPosition(ini_), (TWindowPosition{12, -3, 700, true}));
}

TEST_F(SettingsTest, SleeptimeIsNeverWrittenButSurvivesASave) {
    TOptions o;
    o.SleepTime = 1234;
    SaveOptions(ini_, o);
    EXPECT_EQ(Get().find("sleeptime"), std::string::npos);
    // The 1234 was not stored, so the load falls back to the default of 700.
    EXPECT_EQ(LoadOptions(ini_).SleepTime, 700);

    Put("; by hand\n[Options]\nsleeptime=900\n[Other]\nkeep=1\n");
    SaveOptions(ini_, o);
    EXPECT_EQ(LoadOptions(ini_).SleepTime, 900);
    // A save edits the existing text: the comment and the hand-written key keep their places, the
    // missing keys follow behind that key in the same section, and the bare line feeds become CR
    // LF. The 1234 in the options does not replace the 900.
    EXPECT_NE(Get().find("; by hand\r\n[Options]\r\nsleeptime=900\r\nUseFilterlist=1\r\n"),
              std::string::npos);
    EXPECT_NE(Get().find("[Other]\r\nkeep=1\r\n"), std::string::npos);
}

TEST_F(SettingsTest, AnEntryThatCannotBeStoredGivesItsNumberToTheNext) {
    TOptions o;
    // A line break inside a value would split it into two lines of the file, so such entries are
    // skipped. "next" is stored as 1 and "last" as 2, since a gap at 1 would end the list after
    // "first" on loading.
    o.FilterList = {"first", "broken\r\nline", "next", "also\nbroken", "last"};
    SaveOptions(ini_, o);
    EXPECT_EQ(LoadFilterList(ini_), (std::vector<std::string>{"first", "next", "last"}));
}

TEST_F(SettingsTest, FailedSaveThrowsTheMessageAndKeepsTheFile) {
    const std::string blocked = (dir / "file").string();
    // A regular file stands where the path needs a folder, so saving fails with "Not a directory"
    // whatever the user's rights are.
    std::ofstream(blocked) << "x";
    const std::string inside = blocked + "/Quillon.ini";
    const std::string message = "In " + inside + " kann nicht geschrieben werden. Not a directory";
    try {
        SaveOptions(inside, TOptions{});
        ADD_FAILURE() << "no exception";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
    try {
        SavePosition(inside, TWindowPosition{});
        ADD_FAILURE() << "no exception";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }

    Put("[Filterlist]\n0=kept\n");
    if (!test::SetFolderReadOnly(dir, true)) GTEST_SKIP() << "cannot make a folder read-only here";
    TOptions o;
    o.FilterList = {"new"};
    // Only the folder is made read-only, and that alone must make the save fail. The bytes
    // afterwards, with their bare line feeds, show that the file was not rewritten in part.
    EXPECT_THROW(SaveOptions(ini_, o), TFileError);
    EXPECT_EQ(Get(), "[Filterlist]\n0=kept\n");
}

TEST_F(SettingsTest, SettingsFilePathChoosesTheFile) {
    const fs::path config = dir / "config";
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    {
        ScopedEnv named("QUILLON_INI", "/somewhere/else.ini");
        // The variable wins over both the program's folder and the per-user folder, and its path
        // is returned although nothing was created there.
        EXPECT_EQ(SettingsFilePath(dir.string()), "/somewhere/else.ini");
    }
    // Cleared for the rest of the test, so that a value from the environment of the test run
    // cannot decide the paths below.
    ScopedEnv unnamed("QUILLON_INI", nullptr);
    EXPECT_EQ(SettingsFilePath(dir.string()), ini_);

    // An installed program keeps its settings per user even where it may write, and even
    // when a Quillon.ini lies beside it; a "bin" folder without "share" beside it is not one.
    const fs::path prefix = dir / "usr";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share");
    std::ofstream(prefix / "bin" / "Quillon.ini") << "[Options]\n";
    EXPECT_EQ(SettingsFilePath((prefix / "bin").string()),
              (config / "Quillon" / "Quillon.ini").string());
    fs::create_directories(dir / "build" / "bin");
    EXPECT_EQ(SettingsFilePath((dir / "build" / "bin").string()),
              (dir / "build" / "bin" / "Quillon.ini").string());

    const fs::path installed = dir / "installed";
    fs::create_directory(installed);
    const fs::path withIni = dir / "portable";
    fs::create_directory(withIni);
    std::ofstream(withIni / "Quillon.ini") << "[Options]\n";
    // The cases below depend on folders without write access, so the test is skipped if either one
    // cannot be made read-only.
    if (!test::SetFolderReadOnly(installed, true) || !test::SetFolderReadOnly(withIni, true))
        GTEST_SKIP() << "cannot make a folder read-only here";

    // A settings file already beside the program is still chosen in a folder that cannot be
    // written; without one, the choice falls to the per-user path.
    EXPECT_EQ(SettingsFilePath(withIni.string()), (withIni / "Quillon.ini").string());
    const std::string perUser = SettingsFilePath(installed.string());
    EXPECT_EQ(perUser, (config / "Quillon" / "Quillon.ini").string());
    {
        // With XDG_CONFIG_HOME unset the path is built from HOME and .config. Leaving the block
        // brings back the earlier values, with XDG_CONFIG_HOME pointing to config again.
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(SettingsFilePath(installed.string()),
                  "/home/someone/.config/Quillon/Quillon.ini");
    }

    // The first save creates the per-user folder.
    SavePosition(perUser, TWindowPosition{1, 2, 500, false});
    EXPECT_EQ(LoadPosition(perUser), (TWindowPosition{1, 2, 500, false}));
}

} // namespace
} // namespace quillon
