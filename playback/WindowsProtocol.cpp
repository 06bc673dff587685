/*
 * Decodes a block of bytes into instance records, picks the one that suits a user and program
 * folder, and builds the texts that tell a player what to open and where to start. HandOverWindow
 * joins the steps: it yields a window only when FindInstance finds an entry and FitsInAtom accepts
 * the text. Nothing is kept between calls.
 */
#include "playback/WindowsProtocol.h"

#include <algorithm>

namespace quillon {

namespace {

// Each byte is widened before its shift, so a high top byte cannot overflow a signed int, and the
// result depends on neither alignment nor the host's byte order.
std::uint32_t ReadUInt32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
           std::uint32_t{at[3]} << 24;
}

// A length byte and that many characters; the 256 bytes always lie inside the entry.
std::string ReadShortString(const std::uint8_t* at) {
    return std::string(reinterpret_cast<const char*>(at + 1), at[0]);
}

} // namespace

std::vector<TDVBViewerInstance> ReadInstanceList(const std::uint8_t* block, std::size_t size) {
    std::vector<TDVBViewerInstance> instances;
    if (block == nullptr || size < 4) return instances;
    // Read as signed, so FF FF FF FF is -1 and ends here instead of becoming a huge count.
    const auto count = static_cast<std::int32_t>(ReadUInt32(block));
    if (count <= 0) return instances;
    // Rounds down, which drops a partial last entry: 1720 bytes leave 1716 after the count, room
    // for 2 entries, even if the count says 5.
    const std::size_t fit = (size - 4) / kInstanceEntrySize;
    const std::size_t n = std::min(static_cast<std::size_t>(count), fit);
    instances.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* entry = block + 4 + i * kInstanceEntrySize;
        // The path field starts at 598 and its 256 bytes end at 854, exactly the entry size, so
        // even a length byte of 255 stays inside the entry.
        instances.push_back({ReadUInt32(entry), ReadShortString(entry + kInstanceUserNameOffset),
                             ReadShortString(entry + kInstanceExePathOffset)});
    }
    return instances;
}

std::string FolderOfPath(std::string_view path) {
    const auto slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

int FindInstance(const std::vector<TDVBViewerInstance>& instances, std::string_view userName,
                 std::string_view programFolder) {
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const std::string folder = FolderOfPath(instances[i].ExePath);
        // Every string starts with an empty one, so without the empty test a path lacking a
        // backslash would match any program folder. The kept backslash stops "C:\TV\" from
        // matching "C:\TV2\".
        if (instances[i].UserName == userName && !folder.empty() &&
            programFolder.starts_with(folder))
            return static_cast<int>(i);
    }
    return -1;
}

std::string DVBViewerHandOverText(std::string_view path, std::int64_t ms) {
    return std::string(path) + "\r-p" + std::to_string(ms);
}

bool FitsInAtom(std::string_view text) {
    return !text.empty() && text.size() <= kMaxAtomLength;
}

std::uint32_t HandOverWindow(const std::vector<TDVBViewerInstance>& instances,
                             std::string_view userName, std::string_view programFolder,
                             std::string_view text) {
    const int i = FindInstance(instances, userName, programFolder);
    if (i < 0 || !FitsInAtom(text)) return 0;
    return instances[static_cast<std::size_t>(i)].Window;
}

std::string DVBViewerParameters(std::string_view path, std::int64_t ms) {
    return '"' + std::string(path) + "\" -p" + std::to_string(ms);
}

std::string MpcParameters(std::string_view path, std::int64_t ms) {
    return '"' + std::string(path) + "\" /start " + std::to_string(ms);
}

} // namespace quillon
