// The external players of Windows builds: DVBViewer, reached through its shared instance list and
// a posted atom message or started, and Media Player Classic, told to quit and started anew.
// Paths are in the ANSI code page (Windows-1252 on Western systems), except where said.
#pragma once

#ifdef _WIN32

#include <cstdint>
#include <string>

namespace quillon {

// Whether "DVBViewer.exe" / "mplayerc.exe" lies in the program's folder.
bool DVBViewerFound();
bool MpcFound();

// The program's folder with a trailing backslash.
std::string ProgramFolder();

// The Windows user name of this process, or empty.
std::string GetCurrentUserName();

// Maps the instance list read-only, once per process; whether it is mapped.
bool OpenDVBViewerInstanceList();

// Posts the hand-over text to the running instance of this user and folder; its window, or 0
// when nothing was posted (no instance, a text too long for an atom, or a failed post).
std::uintptr_t SendToDVBViewer(const std::string& text);

// Hands the file over to a running DVBViewer, else starts "DVBViewer.exe".
void PlayWithDVBViewer(const std::string& path, std::int64_t ms);

// Tells a running Media Player Classic to quit, waits sleepTime ms, starts "mplayerc.exe".
void PlayWithMpc(const std::string& path, std::int64_t ms, int sleepTime);

// The external slots of the play control: 0 DVBViewer, 1 Media Player Classic. Whether the
// slot's player lies in the program's folder, and playing with it from a UTF-8 path.
bool WindowsPlayerFound(int slot);
void PlayWithWindowsPlayer(int slot, const std::string& utf8Path, std::int64_t ms, int sleepTime);

} // namespace quillon

#endif
