// The byte-level parts of the Windows external players: DVBViewer's shared list of running
// instances, the hand-over text posted to one of them as a global atom, and the command lines
// of DVBViewer and Media Player Classic. Portable, so that they are tested on every platform.
// Texts are 8-bit ANSI (Windows-1252), as the Windows calls take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Names of the kernel objects that running DVBViewers publish their instance list under.
inline constexpr char kDVBViewerMutexName[] = "Global\\97A6E9190B374845A2EEEC5B058B8C9F";
inline constexpr char kDVBViewerMappingName[] = "Global\\8789854C059D4E0B86A76907CA2E3086";

// The hand-over message (WM_USER + 100): wParam the atom, lParam 0.
inline constexpr unsigned kDVBViewerHandOverMessage = 1124;

// The list: a signed 32-bit count N, then N entries of this size (little-endian).
inline constexpr std::size_t kInstanceEntrySize = 854;
inline constexpr std::size_t kInstanceUserNameOffset = 21;
inline constexpr std::size_t kInstanceExePathOffset = 598;

// Captions and tooltips of the player choices rbDVBV and rbMPC in Windows builds.
inline constexpr const char* kWindowsPlayerCaptions[2] = {"DVBV", "MPC"};
inline constexpr const char* kWindowsPlayerToolTips[2] = {"DVBViewer", "Mediaplayer Classics"};

// Global atoms hold at most 255 characters.
inline constexpr std::size_t kMaxAtomLength = 255;

struct TDVBViewerInstance {
    std::uint32_t Window = 0; // the main window, receiver of the hand-over message
    std::string UserName;     // user the instance runs for
    std::string ExePath;      // full path of its executable

    bool operator==(const TDVBViewerInstance&) const = default;
};

// The entries of an instance list held in `size` bytes. A count larger than the block holds
// reads only the entries that lie wholly inside it; a count of 0 or below reads none.
std::vector<TDVBViewerInstance> ReadInstanceList(const std::uint8_t* block, std::size_t size);

// The folder part of a Windows path: up to and including its last backslash; empty without one.
std::string FolderOfPath(std::string_view path);

// The first instance of this user (exact) whose executable's folder begins the program's folder
// (exact; so a program in a subfolder matches); -1 when none. An entry whose path has no folder
// matches nothing.
int FindInstance(const std::vector<TDVBViewerInstance>& instances, std::string_view userName,
                 std::string_view programFolder);

// The text handed over in the atom: the path unquoted, CR, "-p" and the milliseconds.
std::string DVBViewerHandOverText(std::string_view path, std::int64_t ms);

// Whether a text can travel as a global atom: not empty and at most 255 characters.
bool FitsInAtom(std::string_view text);

// The window to post the hand-over to, or 0 when it cannot be handed over: no instance of this
// user and folder, or a text that no atom holds (then the player is started instead).
std::uint32_t HandOverWindow(const std::vector<TDVBViewerInstance>& instances,
                             std::string_view userName, std::string_view programFolder,
                             std::string_view text);

// Parameters of "DVBViewer.exe": the path in double quotes, " -p" and the milliseconds.
std::string DVBViewerParameters(std::string_view path, std::int64_t ms);

// Parameters of "mplayerc.exe": the path in double quotes, " /start " and the milliseconds.
std::string MpcParameters(std::string_view path, std::int64_t ms);

} // namespace quillon
