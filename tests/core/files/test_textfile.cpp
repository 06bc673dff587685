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

} // namespace
} // namespace quillon
