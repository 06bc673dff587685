// A fresh folder for each test, removed afterwards, and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Makes a folder refuse new files, also for root (immutable flag); false when impossible.
inline bool SetFolderReadOnly(const fs::path& dir, bool readOnly) {
    ::chmod(dir.c_str(), readOnly ? 0555 : 0755);
    if (readOnly && ::access(dir.c_str(), W_OK) != 0) return true;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok && (::access(dir.c_str(), W_OK) != 0) == readOnly;
}

class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillon-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // Folders a test made read-only must be writable again before they can go.
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_directory()) SetFolderReadOnly(entry.path(), false);
        SetFolderReadOnly(dir, false);
        fs::remove_all(dir);
    }

    fs::path dir;
};

} // namespace quillon::test
