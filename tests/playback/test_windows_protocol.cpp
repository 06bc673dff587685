// The Windows players' byte-level parts: the instance list read from crafted memory blocks, the
// match of user and folder, the hand-over text and the command lines.
#include "playback/WindowsProtocol.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// An instance list block as running DVBViewers write it: count, then 854-byte entries whose
// unread bytes are filled with 0xEE.
std::vector<std::uint8_t> InstanceBlock(std::int32_t count,
                                        const std::vector<TDVBViewerInstance>& entries) {
    // The filler is not zero, so that a reader taking a wrong offset or running past a string's
    // length gets visible rubbish and not an apparently clean end.
    std::vector<std::uint8_t> block(4 + entries.size() * kInstanceEntrySize, 0xEE);
    const auto putUInt32 = [&](std::size_t at, std::uint32_t value) {
        // Lowest byte first, whatever the byte order of the machine running the test: 0x103
        // becomes 03 01 00 00.
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto putString = [&](std::size_t at, const std::string& text) {
        // Strings are stored as one length byte followed by the text, without a terminator, so a
        // text here must not exceed 255 bytes.
        block[at] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at) + 1);
    };
    // The count is written as passed and not taken from the entries, so a block can claim more or
    // fewer than it holds.
    putUInt32(0, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t entry = 4 + i * kInstanceEntrySize;
        putUInt32(entry, entries[i].Window);
        putString(entry + kInstanceUserNameOffset, entries[i].UserName);
        putString(entry + kInstanceExePathOffset, entries[i].ExePath);
    }
    return block;
}

// The matching tests look for user "anna" with the program in C:\Programme\Quillon\. The first
// entry differs in the user, the second in the folder, the third fits exactly, and the fourth lies
// one folder above.
const TDVBViewerInstance kOtherUser{0x101, "gast", "C:\\Programme\\Quillon\\DVBViewer.exe"};
const TDVBViewerInstance kOtherFolder{0x102, "anna", "D:\\DVBViewer\\DVBViewer.exe"};
const TDVBViewerInstance kSameFolder{0x103, "anna", "C:\\Programme\\Quillon\\DVBViewer.exe"};
const TDVBViewerInstance kParentFolder{0x104, "anna", "C:\\Programme\\DVBViewer.exe"};

TEST(InstanceList, ReadsTheEntriesOfTheBlock) {
    const std::string longPath = "C:\\" + std::string(251, 'p'); // the longest a length byte holds
    // The second entry takes the extremes: a window value with all 32 bits set, an empty user name
    // and a long path.
    const std::vector<TDVBViewerInstance> entries{kOtherUser, {0xFFFFFFFF, "", longPath}};
    const auto block = InstanceBlock(2, entries);
    EXPECT_EQ(ReadInstanceList(block.data(), block.size()), entries);
}

TEST(InstanceList, ReadsOnlyWhatTheBlockHolds) {
    const auto three = InstanceBlock(3, {kOtherUser, kOtherFolder, kSameFolder});
    const struct {
        const char* Case;
        std::int32_t Count;
        std::size_t Size;
        std::size_t Entries;
    } table[] = {
        {"count as written", 3, three.size(), 3},
        {"count below the entries", 1, three.size(), 1},
        {"count larger than the block", 1000, three.size(), 3},
        {"block ends inside an entry", 3, three.size() - 1, 2},
        {"no count", 3, 3, 0},
        {"count 0", 0, three.size(), 0},
        {"negative count", -1, three.size(), 0},
    };
    for (const auto& row : table) {
        // Each row patches the count in its own copy and passes its own size, so the rows do not
        // affect each other.
        auto block = three;
        for (int i = 0; i < 4; ++i)
            block[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(row.Count) >> (8 * i));
        // The smaller of the count and the number of whole entries wins. Three entries make 4 + 3
        // * 854 = 2566 bytes; with one byte less, 2561 remain behind the count, which hold two
        // whole entries. A size of 3 does not even cover the count.
        EXPECT_EQ(ReadInstanceList(block.data(), row.Size).size(), row.Entries) << row.Case;
    }
    EXPECT_TRUE(ReadInstanceList(nullptr, 0).empty());
}

TEST(InstanceList, MatchesUserAndFolder) {
    const std::string folder = "C:\\Programme\\Quillon\\";
    const struct {
        const char* Case;
        std::vector<TDVBViewerInstance> Entries;
        std::string User;
        std::string ProgramFolder;
        int Index;
    } table[] = {
        {"same user and folder", {kOtherUser, kOtherFolder, kSameFolder}, "anna", folder, 2},
        {"other user only", {kOtherUser}, "anna", folder, -1},
        {"other folder only", {kOtherFolder}, "anna", folder, -1},
        {"program in a subfolder", {kOtherFolder, kParentFolder}, "anna", folder, 1},
        {"first match wins", {kParentFolder, kSameFolder}, "anna", folder, 0},
        {"user differs in case", {kSameFolder}, "Anna", folder, -1},
        {"folder differs in case", {kSameFolder}, "anna", "C:\\PROGRAMME\\Quillon\\", -1},
        {"folder name is only a prefix", {kSameFolder}, "anna", "C:\\Programme\\QuillonAlt\\", -1},
        {"entry path without folder", {{0x105, "anna", "DVBViewer.exe"}}, "anna", folder, -1},
        {"empty list", {}, "anna", folder, -1},
    };
    for (const auto& row : table) {
        // The entries go through the block and back, so the match is tested on what the reader
        // really delivers.
        const auto block =
            InstanceBlock(static_cast<std::int32_t>(row.Entries.size()), row.Entries);
        const auto instances = ReadInstanceList(block.data(), block.size());
        // An instance matches when its user is equal and its folder is the program folder or one
        // above it, both compared with case. An entry path without a folder must give no match,
        // although an empty text is a prefix of every folder. The index is that of the first
        // match, or -1.
        EXPECT_EQ(FindInstance(instances, row.User, row.ProgramFolder), row.Index) << row.Case;
    }
}

TEST(InstanceList, HandOverNeedsAMatchAndATextAnAtomHolds) {
    const std::vector<TDVBViewerInstance> instances{kOtherUser, kSameFolder};
    const std::string folder = "C:\\Programme\\Quillon\\";
    // 0x103 is the window of kSameFolder, the second instance. A result of 0 means that there is
    // no window to hand over to.
    EXPECT_EQ(HandOverWindow(instances, "anna", folder, "x"), 0x103u);
    // 255 bytes is the longest text accepted; the check below uses one more.
    EXPECT_EQ(HandOverWindow(instances, "anna", folder, std::string(255, 'a')), 0x103u);
    // Longer texts cannot be posted: the player is started instead.
    EXPECT_EQ(HandOverWindow(instances, "anna", folder, std::string(256, 'a')), 0u);
    EXPECT_EQ(HandOverWindow(instances, "anna", folder, ""), 0u);
    EXPECT_EQ(HandOverWindow(instances, "bert", folder, "x"), 0u);
}

TEST(WindowsPlayers, HandOverTextAndCommandLines) {
    // The hand-over text separates path and time by a carriage return and has no quotes. The
    // command lines quote the path, so that blanks in it do not split the argument. The time is in
    // milliseconds in all three.
    EXPECT_EQ(DVBViewerHandOverText("C:\\Radio\\x.mp2", 65000), "C:\\Radio\\x.mp2\r-p65000");
    EXPECT_EQ(DVBViewerParameters("C:\\Radio\\x.mp2", 65000), "\"C:\\Radio\\x.mp2\" -p65000");
    EXPECT_EQ(MpcParameters("C:\\Radio\\x.mp2", 65000), "\"C:\\Radio\\x.mp2\" /start 65000");
    // A start at 0 is still written out, not left off.
    EXPECT_EQ(DVBViewerParameters("C:\\Radio\\x.mp2", 0), "\"C:\\Radio\\x.mp2\" -p0");
    // The folder keeps its closing backslash, the same form as the program folder in the matching
    // tests. A bare file name gives an empty folder.
    EXPECT_EQ(FolderOfPath("C:\\Programme\\Quillon\\Quillon.exe"), "C:\\Programme\\Quillon\\");
    EXPECT_EQ(FolderOfPath("Quillon.exe"), "");
}

} // namespace
} // namespace quillon
