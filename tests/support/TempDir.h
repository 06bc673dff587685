// A fresh folder for each test, removed afterwards, and whole-file helpers.
#pragma once

#include "tests/support/ReadOnlyFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quillon::test {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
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
