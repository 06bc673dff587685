// The settings file layer: reading by the profile rules, writes that keep the rest, failures.
#include "core/files/FileError.h"
#include "core/settings/IniFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Checks reading and writing of the settings file through TIniFile, and through TIniUpdate, which
// gathers changes until Commit. Tests lay down exact text with Put, work on the same path_ and
// compare the whole file with Get, so line endings, comments and order count as well as values. A
// TIniFile answers from the content it took in when it was made, while its writes go to the file
// as it is at that moment; tests that change the file by other means therefore make a new object.
// SetUp only names the file, so without Put a test starts with none.
class IniFileTest : public test::TempDirTest {
protected:
    // The base class goes first because path_ is built from its dir.
    void SetUp() override {
        TempDirTest::SetUp();
        path_ = (dir / "Quillon.ini").string();
    }
    void Put(const std::string& content) const { test::WriteFile(path_, content); }
    std::string Get() const { return test::ReadFile(path_); }

    std::string path_;
};

TEST_F(IniFileTest, ReadsStringsByThePrivateProfileRules) {
    // Line endings are mixed on purpose, and "[OPTIONS]" opens the same section a second time in
    // another case.
    Put("; comment\n"
        "stray=before any section\r\n"
        "[Options]\r\n"
        "Plain=abc\r\n"
        "  Spaced  =   two words \t\r\n"
        "Double=\"  padded  \"\n"
        "Single=' x '\n"
        "OnlyOnePair=\"\"inner\"\"\n"
        "Mismatched=\"abc'\n"
        "LoneQuote=\"\n"
        "Equals=a=b\n"
        "Empty=\n"
        "dup=first\n"
        "dup=second\n"
        "[other]\n"
        "Plain=elsewhere\n"
        "[OPTIONS]\n"
        "Later=second part\n");
    const TIniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // Blanks around key and value go first, then one matching pair of quotes: ""inner"" keeps its
    // inner pair, while "abc' and a lone quote stay as they are. The first of two equal keys wins,
    // the value starts after the first "=", and both parts of a split section are searched.
    const Case cases[] = {
        {"Options", "Plain", "abc"},         {"options", "PLAIN", "abc"},
        {"Options", "Spaced", "two words"},  {"Options", "Double", "  padded  "},
        {"Options", "Single", " x "},        {"Options", "OnlyOnePair", "\"inner\""},
        {"Options", "Mismatched", "\"abc'"}, {"Options", "LoneQuote", "\""},
        {"Options", "Equals", "a=b"},        {"Options", "Empty", ""},
        {"Options", "dup", "first"},         {"other", "Plain", "elsewhere"},
        {"Options", "Later", "second part"}, {"Options", "Missing", "<default>"},
        {"Nowhere", "Plain", "<default>"},   {"Options", "stray", "<default>"},
    };
    // The default is a text that the file does not contain, so an empty value ("Empty") can be
    // told from a missing key.
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.expected)
            << c.section << "/" << c.key;

    // A section in two parts is listed once, under its first spelling.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "other"}));
    // Keys of both parts come in file order, with "dup" listed once and "stray" left out.
    EXPECT_EQ(
        ini.ReadKeys("options"),
        (std::vector<std::string>{"Plain", "Spaced", "Double", "Single", "OnlyOnePair",
                                  "Mismatched", "LoneQuote", "Equals", "Empty", "dup", "Later"}));
}

TEST_F(IniFileTest, MissingFileGivesDefaults) {
    const TIniFile ini(path_);
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("a", "b", -7), -7);
    EXPECT_TRUE(ini.ReadBool("a", "b", true));
    EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(IniFileTest, ReadsAtMost2047Characters) {
    const std::string longValue(3000, 'x');
    // The quoted value takes 2049 characters in the file, yet all 2047 inside the quotes must come
    // back: the limit applies after the quotes are removed.
    Put("[s]\nraw=" + longValue + "\nquoted=\"" + std::string(2047, 'q') + "\"\n");
    const TIniFile ini(path_);
    EXPECT_EQ(ini.ReadString("s", "raw", ""), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("s", "quoted", ""), std::string(2047, 'q'));
}

TEST_F(IniFileTest, ReadsIntegersInDecimalAndBothHexForms) {
    struct Case {
        const char* text;
        int expected; // -99 is the default
    };
    // Blanks and quotes are gone before the number is parsed, and the whole rest must be a number:
    // "12abc" gives the default, not 12. Values beyond a signed 32-bit int give the default too,
    // so 0xFFFFFFFF does not wrap to -1. The smallest int is written as a difference because
    // 2147483648 alone does not fit an int.
    const Case cases[] = {
        {"42", 42},
        {" 42 ", 42},
        {"'7'", 7},
        {"007", 7},
        {"+3", 3},
        {"-5", -5},
        {"0x20", 32},
        {"0X1f", 31},
        {"$ff", 255},
        {"$FF", 255},
        {"-0x10", -99}, // a sign belongs to decimal numbers only
        {"+0x10", -99},
        {"-$1", -99},
        {"+$ff", -99},
        {"0x-10", -99},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x7FFFFFFF", 2147483647},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"0xFFFFFFFF", -99},
        {"99999999999999999999", -99},
        {"12abc", -99},
        {"abc", -99},
        {"", -99},
        {"0x", -99},
        {"$", -99},
        {"0x1g", -99},
        {"1 2", -99},
        {"-", -99},
        {"1.5", -99},
        {"x20", -99},
    };
    for (const Case& c : cases) {
        // The file changes in each round, so each round reads it with a new TIniFile.
        Put(std::string("[n]\nv=") + c.text + "\n");
        EXPECT_EQ(TIniFile(path_).ReadInteger("n", "v", -99), c.expected) << '"' << c.text << '"';
    }

    // Any number but 0 is true, -1 included. "yes" is not a number, so the default decides, which
    // is why it is read with both defaults.
    Put("[b]\ntwo=2\nminus=-1\nzero=0\nletters=yes\n");
    const TIniFile ini(path_);
    EXPECT_TRUE(ini.ReadBool("b", "two", false));
    EXPECT_TRUE(ini.ReadBool("b", "minus", false));
    EXPECT_FALSE(ini.ReadBool("b", "zero", true));
    EXPECT_TRUE(ini.ReadBool("b", "letters", true));
    EXPECT_FALSE(ini.ReadBool("b", "letters", false));
}

TEST_F(IniFileTest, WritesKeepTheRestOfTheFile) {
    Put("; Quillon settings\n"
        "[Position]\n"
        "X=10\n"
        "; keep me\n"
        "Y=20\n"
        "\n"
        "; about the next section\n"
        "[Custom]\r\n"
        "Other=stays\n"
        "[position]\n"
        "H=500\n");
    TIniFile ini(path_);
    ini.WriteInteger("POSITION", "y", -30);         // replaced in place
    ini.WriteInteger("Position", "H", 600);         // found in the section's second part
    ini.WriteBool("Position", "AlwaysOnTop", true); // appended to the first part
    ini.WriteString("New", "Key", "v");             // new section at the end
    // A write puts \r\n on every line, also on those it did not change. The replaced key takes the
    // caller's spelling ("y" for "Y") while the section header keeps its own, and a new key goes
    // before the blank line that ends the section's first part.
    EXPECT_EQ(Get(), "; Quillon settings\r\n"
                     "[Position]\r\n"
                     "X=10\r\n"
                     "; keep me\r\n"
                     "y=-30\r\n"
                     "AlwaysOnTop=1\r\n"
                     "\r\n"
                     "; about the next section\r\n"
                     "[Custom]\r\n"
                     "Other=stays\r\n"
                     "[position]\r\n"
                     "H=600\r\n"
                     "[New]\r\n"
                     "Key=v\r\n");

    // Both parts go. A section reaches to the next header, so "; about the next section" goes with
    // it, while the comment before the first header stays.
    ini.EraseSection("position");
    EXPECT_EQ(Get(), "; Quillon settings\r\n"
                     "[Custom]\r\n"
                     "Other=stays\r\n"
                     "[New]\r\n"
                     "Key=v\r\n");
}

TEST_F(IniFileTest, WriteCreatesTheFileAndKeepsItsMode) {
    TIniFile ini(path_);
    ini.WriteBool("Options", "AutoSave", false);
    EXPECT_EQ(Get(), "[Options]\r\nAutoSave=0\r\n");

    ::chmod(path_.c_str(), 0640);
    ini.WriteInteger("Options", "Volume", 55);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "no temporary file left behind";
}

TEST_F(IniFileTest, WriteThroughSymlinkKeepsTheLink) {
    const fs::path real = dir / "real.ini";
    std::ofstream(real, std::ios::binary) << "[a]\nk=1\n";
    fs::create_symlink(real, path_);
    TIniFile(path_).WriteInteger("a", "k", 2);
    // Renaming a new file onto path_ itself would put a plain file in the link's place and leave
    // the real file at 1.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(TIniFile(real.string()).ReadInteger("a", "k", 0), 2);
}

TEST_F(IniFileTest, EveryWrittenValueReadsBackAsWritten) {
    // Mostly values that the reading rules would alter if stored bare: outer blanks are trimmed
    // and a matching outer pair of quotes is removed. So "abc" with its quotes needs a second pair
    // around it to survive.
    const std::string values[] = {
        "plain",   "two words",
        " lead",   "trail ",
        "   ",     "\t",
        "\"abc\"", "'abc'",
        "\"",      "''",
        "a\"b",    "'abc\"",
        "x=y",     "; not a comment",
        "[x]",     "\xc4rger \xfc\xdf",
        "",
    };
    TIniFile ini(path_);
    for (const std::string& v : values) {
        ini.WriteString("s", "k", v);
        // The default differs from all the values, so the empty string counts only if the key was
        // really stored.
        EXPECT_EQ(ini.ReadString("s", "k", "<missing>"), v) << '"' << v << '"';
    }

    // Only values that need it are quoted, so other readers see the usual plain form.
    ini.WriteString("s", "k", "a\"b");
    ini.WriteString("s", "blank", "  ");
    EXPECT_EQ(Get(), "[s]\r\nk=a\"b\r\nblank=\"  \"\r\n");
}

TEST_F(IniFileTest, NamesAndValuesTheFileCannotHoldAreRefused) {
    Put("[s]\r\nk=old\r\n");
    TIniFile ini(path_);
    // A refused name or value has no system error behind it, so the message ends here, without the
    // cause that failed writes add.
    const std::string message = "In " + path_ + " kann nicht geschrieben werden";
    auto expectRefused = [&](auto write) {
        try {
            write();
            ADD_FAILURE() << "no exception";
        } catch (const TFileError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    };
    expectRefused([&] { ini.WriteString("s", "k", "two\r\nlines"); });
    expectRefused([&] { ini.WriteString("s", "k", "lf\nonly"); });
    // Stored as "a=b=v", this would read back as key "a" with the value "b=v".
    expectRefused([&] { ini.WriteString("s", "a=b", "v"); });
    expectRefused([&] { ini.WriteString("s", "", "v"); });
    // A line that starts with "[" would be taken for a section header.
    expectRefused([&] { ini.WriteString("s", "[k", "v"); });
    expectRefused([&] { ini.WriteString("s]", "k", "v"); });
    EXPECT_EQ(Get(), "[s]\r\nk=old\r\n");
}

TEST_F(IniFileTest, FailedWriteThrowsAndLeavesTheOldFile) {
    // A folder that does not exist: the file is not created and no folder either.
    const std::string blocked = (dir / "plain-file").string();
    // A plain file in the place of a folder makes the system refuse any path below it.
    std::ofstream(blocked) << "x";
    const std::string inside = blocked + "/Quillon.ini";
    try {
        TIniFile(inside).WriteInteger("Position", "X", 1);
        ADD_FAILURE() << "no exception";
    } catch (const TFileError& e) {
        // The message says why: here a file stands where the folder should be.
        EXPECT_STREQ(e.what(),
                     ("In " + inside + " kann nicht geschrieben werden. Not a directory").c_str());
    }
    EXPECT_THROW(TIniFile((dir / "missing" / "Quillon.ini").string()).WriteBool("a", "b", true),
                 TFileError);
    EXPECT_FALSE(fs::exists(dir / "missing"));

    // An existing file in a folder that refuses new files stays as it was.
    Put("[Position]\nX=5\n");
    if (!test::SetFolderReadOnly(dir, true)) GTEST_SKIP() << "cannot make a folder read-only here";
    // The braces matter: with round brackets this line would declare a function. Making the update
    // and adding changes only reads, so the read-only folder is first felt in Commit.
    TIniUpdate update{TIniFile(path_)};
    update.WriteInteger("Position", "X", 6);
    update.EraseSection("Options");
    try {
        update.Commit();
        ADD_FAILURE() << "no exception";
    } catch (const TFileError& e) {
        // With the cause, which depends on how the folder refuses.
        const std::string message = e.what();
        const std::string start = "In " + path_ + " kann nicht geschrieben werden. ";
        EXPECT_EQ(message.substr(0, start.size()), start);
        EXPECT_GT(message.size(), start.size());
    }
    // Still plain \n: a write that went through would have left \r\n.
    EXPECT_EQ(Get(), "[Position]\nX=5\n");
    // The two entries are "plain-file" and "Quillon.ini"; a leftover temporary file would be a
    // third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(IniFileTest, AnswersFromTheSnapshotTakenWhenItWasMade) {
    Put("[Options]\nVolume=10\n[Filterlist]\n0=alt\n1=alt2\n");
    TIniFile ini(path_);
    // Another program replaces the file while the reader is in use.
    test::WriteFile((dir / "new.ini").string(), "[Options]\nVolume=99\n[Filterlist]\n0=neu\n");
    fs::rename(dir / "new.ini", path_);
    EXPECT_EQ(ini.ReadInteger("Options", "Volume", -1), 10);
    // Key "1" exists only in the replaced file, so this answer can come only from the snapshot.
    EXPECT_EQ(ini.ReadString("filterlist", "1", "-"), "alt2");
    EXPECT_EQ(ini.ReadKeys("Filterlist"), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(TIniFile(path_).ReadInteger("Options", "Volume", -1), 99);
    // Its own writes go to the file as it is now, and it reads them back.
    ini.WriteInteger("Options", "Player", 1);
    // A write renews the whole snapshot, not just the key written: 99 is the other program's
    // value, where the same object answered 10 before.
    EXPECT_EQ(ini.ReadInteger("Options", "Volume", -1), 99);
    EXPECT_EQ(ini.ReadInteger("Options", "Player", -1), 1);
}

TEST_F(IniFileTest, ManyWritesInOneUpdateEqualSingleWrites) {
    const std::string start = "[A]\na=1\n\n; about B\n[B]\nb=1\n[a]\nz=1\n[C]\n";
    // Inserts into the first part of A move every line behind them, keys of B and the second
    // part of A included, which are then written again.
    const std::vector<std::array<const char*, 3>> writes = {
        {"A", "x", "1"},   {"A", "y", "2"}, {"B", "b", "3"}, {"a", "z", "4"}, {"C", "c", "5"},
        {"B", "new", "6"}, {"A", "x", "7"}, {"D", "d", "8"}, {"d", "e", "9"}};
    Put(start);
    // A new TIniFile for each write reads the file afresh, so this result does not depend on line
    // positions kept from earlier writes.
    for (const auto& w : writes) TIniFile(path_).WriteString(w[0], w[1], w[2]);
    const std::string single = Get();
    Put(start);
    TIniUpdate update{TIniFile(path_)};
    for (const auto& w : writes) update.WriteString(w[0], w[1], w[2]);
    update.Commit();
    EXPECT_EQ(Get(), single);
    // "x" is written twice and keeps its first place with the last value, 7. "D" and "d" make one
    // new section, and "z" is replaced in the second part of A.
    EXPECT_EQ(single, "[A]\r\na=1\r\nx=7\r\ny=2\r\n\r\n; about B\r\n[B]\r\nb=3\r\nnew=6\r\n"
                      "[a]\r\nz=4\r\n[C]\r\nc=5\r\n[D]\r\nd=8\r\ne=9\r\n");
}

TEST_F(IniFileTest, UpdateAppliesWritesInOrderAndStoresThemAtCommit) {
    Put("[Filterlist]\n0=old\n1=older\n[Options]\nVolume=1\n");
    TIniUpdate update{TIniFile(path_)};
    // The erased section is written again below. It then counts as new: it moves to the end and
    // holds only key "0", so the old "1" does not return.
    update.EraseSection("filterlist");
    update.WriteInteger("Options", "Volume", 80);
    update.WriteInteger("Options", "Volume", 90);
    update.WriteString("Filterlist", "0", " new ");
    EXPECT_EQ(Get(), "[Filterlist]\n0=old\n1=older\n[Options]\nVolume=1\n") << "before Commit";
    update.Commit();
    EXPECT_EQ(Get(), "[Options]\r\nVolume=90\r\n[Filterlist]\r\n0=\" new \"\r\n");
}

} // namespace
} // namespace quillon
