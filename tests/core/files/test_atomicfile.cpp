// Files that appear whole or not at all: unnamed while written where the file system allows it,
// a hidden temporary elsewhere, which the signal handlers' removal takes away.
#include "core/files/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool IsTemporary(const std::string& name) {
    return name.starts_with(".quillon-") && name.ends_with(".tmp");
}

// Both ways of writing: unnamed files, and the hidden temporaries of file systems without them.
class NewFileTest : public TempDirTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        if (Named()) ::setenv("QUILLON_NO_TMPFILE", "1", 1);
    }
    void TearDown() override {
        ::unsetenv("QUILLON_NO_TMPFILE");
        TempDirTest::TearDown();
    }
    static bool Named() { return GetParam(); }

    // While written: nothing in the folder, or one hidden temporary.
    void ExpectWhileWritten(const std::vector<std::string>& before) {
        std::vector<std::string> now = Names(dir);
        if (Named()) {
            const auto temporary = std::find_if(now.begin(), now.end(), IsTemporary);
            ASSERT_NE(temporary, now.end());
            now.erase(temporary);
        }
        EXPECT_EQ(now, before);
    }
};

} // namespace

TEST_P(NewFileTest, AppearsOnlyUnderItsNameWhenComplete) {
    const fs::path path = dir / "Titel.mp2";
    {
        TNewFile file;
        ASSERT_EQ(file.Create(path.string()), 0);
        EXPECT_EQ(file.HasTemporaryName(), Named());
        ASSERT_TRUE(WriteAll(file.Fd(), "abc", 3));
        ExpectWhileWritten({});
        ASSERT_EQ(file.Sync(), 0);
        ASSERT_EQ(file.LinkNew(path.string()), 0);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"Titel.mp2"});
    EXPECT_EQ(ReadFile(path), "abc");

    // A name that is taken is not replaced; the file can take another.
    TNewFile again;
    ASSERT_EQ(again.Create(path.string()), 0);
    ASSERT_TRUE(WriteAll(again.Fd(), "xyz", 3));
    EXPECT_EQ(again.LinkNew(path.string()), EEXIST);
    EXPECT_EQ(ReadFile(path), "abc");
    ASSERT_EQ(again.LinkNew((dir / "Titel (2).mp2").string()), 0);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"Titel (2).mp2", "Titel.mp2"}));
}

TEST_P(NewFileTest, AnAbandonedFileAndARemovedTemporaryLeaveNothing) {
    {
        TNewFile file;
        ASSERT_EQ(file.Create((dir / "a.mp2").string()), 0);
        ASSERT_TRUE(WriteAll(file.Fd(), "abc", 3));
    }
    EXPECT_TRUE(Names(dir).empty());

    // What a signal handler does while a file is written.
    TNewFile file;
    ASSERT_EQ(file.Create((dir / "b.mp2").string()), 0);
    RemoveRegisteredTemporaries();
    EXPECT_TRUE(Names(dir).empty());
}

TEST_P(NewFileTest, ReplacesAFileInOneStepAndKeepsItsMode) {
    const fs::path path = dir / "x.rds.txt";
    WriteFile(path, "alt");
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    ASSERT_EQ(ReplaceFileContent(path.string(), "neu"), 0);
    EXPECT_EQ(ReadFile(path), "neu");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"x.rds.txt"});

    // A folder in its place is not replaced.
    fs::create_directory(dir / "Ordner");
    EXPECT_EQ(ReplaceFileContent((dir / "Ordner").string(), "neu"), EISDIR);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"Ordner", "x.rds.txt"}));
}

TEST_P(NewFileTest, FilesFlushedTogetherGetEachTheirOwnResult) {
    // Every third file was never created and cannot be flushed.
    std::vector<std::unique_ptr<TNewFile>> files;
    std::vector<const TNewFile*> all;
    for (int i = 0; i < 20; ++i) {
        files.push_back(std::make_unique<TNewFile>());
        if (i % 3 != 1) {
            ASSERT_EQ(files.back()->Create((dir / "a.mp2").string()), 0);
            ASSERT_TRUE(WriteAll(files.back()->Fd(), "abc", 3));
        }
        all.push_back(files.back().get());
    }
    const std::vector<int> errors = SyncTogether(all);
    ASSERT_EQ(errors.size(), all.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], i % 3 == 1 ? EBADF : 0) << i;
    EXPECT_TRUE(SyncTogether({}).empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, NewFileTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& way) {
                             return way.param ? "HiddenTemporary" : "Unnamed";
                         });
