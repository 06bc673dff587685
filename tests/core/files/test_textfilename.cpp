// The name of a recording's RDS text file.
#include "core/files/TextFileName.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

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
