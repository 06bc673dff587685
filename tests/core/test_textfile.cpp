// The .rds.txt file: exact bytes, reading back, and saves that fail without harm.
#include "core/files/FileError.h"
#include "core/files/TextFile.h"
#include "core/files/TextFileName.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public test::TempDirTest {
protected:
    static std::string Read(const fs::path& p) { return test::ReadFile(p); }
    static void Write(const fs::path& p, const std::string& bytes) { test::WriteFile(p, bytes); }
    // Names in the folder, to see that no temporary file is left behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(TextFileTest, SavesWindows1252WithCrLfAndReadsItBack) {
    const fs::path file = dir / "x.rds.txt";
    // Head line, empty line, a text with ü and ß, a record with an empty text.
    const std::vector<std::string> lines{"/rec/M\xFCller.mp2", "",
                                         "00:00:03    Gr\xFC\xDF"
                                         "e",
                                         "00:01:27    "};
    SaveTextFile(file.string(), lines);
    EXPECT_EQ(Read(file), "/rec/M\xFCller.mp2\r\n\r\n00:00:03    Gr\xFC\xDF"
                          "e\r\n00:01:27    \r\n");
    EXPECT_EQ(LoadTextFile(file.string()), lines);
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.rds.txt"});

    // A head-only list is not empty: two lines.
    SaveTextFile(file.string(), {"/rec/a.mp2", ""});
    EXPECT_EQ(Read(file), "/rec/a.mp2\r\n\r\n");
}

TEST_F(TextFileTest, EmptyListWritesNothing) {
    const fs::path file = dir / "x.rds.txt";
    SaveTextFile(file.string(), {});
    EXPECT_FALSE(fs::exists(file));
    Write(file, "old\r\n");
    SaveTextFile(file.string(), {});
    EXPECT_EQ(Read(file), "old\r\n");
}

TEST_F(TextFileTest, ReplacingKeepsPermissionsAndLinks) {
    const fs::path file = dir / "x.rds.txt";
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    Write(file, "old\r\n");
    fs::permissions(file, mode);
    SaveTextFile(file.string(), {"new"});
    EXPECT_EQ(Read(file), "new\r\n");
    EXPECT_EQ(fs::status(file).permissions(), mode);

    // Saving through a link writes its target and leaves the link in place.
    const fs::path link = dir / "link.rds.txt";
    fs::create_symlink("x.rds.txt", link);
    SaveTextFile(link.string(), {"linked"});
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), "linked\r\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link.rds.txt", "x.rds.txt"}));
}

TEST_F(TextFileTest, LoadSplitsAtCrLfAndLoneLf) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\rb\r\n", {"a\rb"}}, // a lone CR is no line break
    };
    const fs::path file = dir / "in.rds.txt";
    for (const Case& c : cases) {
        Write(file, c.bytes);
        EXPECT_EQ(LoadTextFile(file.string()), c.lines) << ::testing::PrintToString(c.bytes);
    }
}

TEST_F(TextFileTest, ErrorsNameTheFileAndTheCause) {
    const std::string missing = (dir / "none" / "x.rds.txt").string();
    try {
        SaveTextFile(missing, {"a"});
        FAIL() << "no error";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei \"" + missing + "\" kann nicht erstellt werden. " + std::strerror(ENOENT));
    }
    try {
        LoadTextFile(missing);
        FAIL() << "no error";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei " + missing + " kann nicht geöffnet werden. " + std::strerror(ENOENT));
    }
    // A name given relative to the current folder is named in full.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    try {
        SaveTextFile("none/../none/x.rds.txt", {"a"});
        ADD_FAILURE() << "no error";
    } catch (const TFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Datei \"" + missing + "\" kann nicht erstellt werden. " + std::strerror(ENOENT));
    }
    fs::current_path(cwd);
    // A parent that is a regular file stops even root.
    Write(dir / "plain", "x");
    EXPECT_THROW(SaveTextFile((dir / "plain" / "x.rds.txt").string(), {"a"}), TFileError);
    EXPECT_THROW(LoadTextFile(dir.string()), TFileError); // a folder cannot be read as a list
    EXPECT_EQ(Entries(), std::vector<std::string>{"plain"});
}

// A write that fails half way (here: the file size limit, which binds root too) must leave
// the previous file as it was and no temporary file behind.
TEST_F(TextFileTest, FailedWriteLeavesTheOldFileUntouched) {
    const fs::path file = dir / "x.rds.txt";
    Write(file, "old\r\n");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        SaveTextFile(file.string(), {std::string(100, 'x')});
    } catch (const TFileError& e) {
        threw = true;
        EXPECT_NE(std::string(e.what()).find(std::strerror(EFBIG)), std::string::npos);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_EQ(Read(file), "old\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.rds.txt"});
}

TEST_F(TextFileTest, WithoutWritePermissionTheOldFileStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file and folder";
    const fs::path file = dir / "x.rds.txt";
    Write(file, "old\r\n");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_THROW(SaveTextFile(file.string(), {"new"}), TFileError); // a read-only file
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(SaveTextFile(file.string(), {"new"}), TFileError); // a read-only folder
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(Read(file), "old\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.rds.txt"});
}

// The text file's name: the recording's name without its extension in the recording's folder,
// the name cut so that the path holds 240 characters of UTF-8 and the name 255 bytes, never
// inside a character and never into the folder.
TEST(TextFileName, CutsOnlyTheFileNameAtCharacters) {
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::string ue = "\xC3\xBC";              // ü
    const std::string euro = "\xE2\x82\xAC";        // €
    const std::string note = "\xF0\x9D\x85\x9E";    // a character of four bytes
    const std::string deep = "/" + times("d", 259); // a folder of 260 characters
    const struct {
        std::string Path, TextFile;
    } cases[] = {
        {"/rec/x.mp2", "/rec/x.rds.txt"},
        {"/rec/x.ts", "/rec/x.rds.txt"},
        {"x.aac", "x.rds.txt"},
        {"/rec/x.rds.txt", "/rec/x.rds.txt"},
        {"/rec/x.txt", ""},
        {"/rec/X.MP2", ""},
        {"/rec.mp2/x", ""},
        {"/" + times("a", 250) + ".mp2", "/" + times("a", 239) + ".rds.txt"},
        // 120 ü are 245 bytes with the folder, but only 125 characters: nothing is cut.
        {"/rec/" + times(ue, 120) + ".mp2", "/rec/" + times(ue, 120) + ".rds.txt"},
        // 239 characters would be too many bytes for a file name: 247 bytes before ".rds.txt".
        {"/" + times(ue, 250) + ".ts", "/" + times(ue, 123) + ".rds.txt"},
        {"/" + times(note, 250) + ".mp2", "/" + times(note, 61) + ".rds.txt"},
        {"/r/" + times(euro, 83) + ".mp2", "/r/" + times(euro, 82) + ".rds.txt"},
        // Bytes that begin no character count one each.
        {"/" + times("\xFF", 250) + ".mp2", "/" + times("\xFF", 239) + ".rds.txt"},
        {"/" + times("a", 238) + ue + "\xC3.mp2", "/" + times("a", 238) + ue + ".rds.txt"},
        // The folder is kept whole; when it leaves no room, so is the name.
        {"/" + times("d", 230) + "/recording-x.mp2", "/" + times("d", 230) + "/recordin.rds.txt"},
        {deep + "/x.mp2", deep + "/x.rds.txt"},
        {deep + "/y.mp2", deep + "/y.rds.txt"},
        {deep + "/" + times("n", 300) + ".ts", deep + "/" + times("n", 247) + ".rds.txt"},
        {times("d", 239) + "/x.mp2", times("d", 239) + "/x.rds.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFileNameFor(c.Path), c.TextFile) << ::testing::PrintToString(c.Path);
}

} // namespace
} // namespace quillon
