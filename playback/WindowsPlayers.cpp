#ifdef _WIN32

#include "playback/WindowsPlayers.h"

#include "playback/WindowsProtocol.h"

#include <windows.h>

#include <shellapi.h>

namespace quillon {

namespace {

// How long a hand-over waits for DVBViewer's mutex; past it the player is started instead.
constexpr DWORD kMutexTimeout = 5000;

// The instance list's handles, opened at the first hand-over that finds the mutex and closed
// when the program ends.
struct TInstanceListHandles {
    HANDLE Mutex = nullptr;
    bool MappingTried = false; // the mapping was looked for while holding the mutex
    HANDLE Mapping = nullptr;
    const std::uint8_t* View = nullptr;
    std::size_t ViewSize = 0;

    TInstanceListHandles() = default;
    TInstanceListHandles(const TInstanceListHandles&) = delete;
    TInstanceListHandles& operator=(const TInstanceListHandles&) = delete;
    ~TInstanceListHandles() {
        if (Mutex != nullptr) CloseHandle(Mutex);
        if (View != nullptr) UnmapViewOfFile(View);
        if (Mapping != nullptr) CloseHandle(Mapping);
    }
};

TInstanceListHandles& Handles() {
    static TInstanceListHandles handles;
    return handles;
}

bool WaitForMutex(HANDLE mutex) {
    const DWORD result = WaitForSingleObject(mutex, kMutexTimeout);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// Releases the mutex when the scope ends, on every path.
class TMutexHold {
public:
    explicit TMutexHold(HANDLE mutex) : Mutex(mutex) {}
    ~TMutexHold() { ReleaseMutex(Mutex); }
    TMutexHold(const TMutexHold&) = delete;
    TMutexHold& operator=(const TMutexHold&) = delete;

private:
    HANDLE Mutex;
};

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A UTF-8 text in the ANSI code page that the "A" calls of Windows read; characters it lacks
// become the code page's default character.
std::string AnsiText(const std::string& utf8) {
    if (utf8.empty()) return utf8;
    const int size = static_cast<int>(utf8.size());
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (wideLength <= 0) return std::string();
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), wideLength);
    const int length =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideLength, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

// Starts a program of the program's folder through the shell; the result is not examined.
void StartFromProgramFolder(const char* executable, const std::string& parameters) {
    const std::string file = ProgramFolder() + executable;
    ShellExecuteA(nullptr, nullptr, file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
}

} // namespace

std::string ProgramFolder() {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return FolderOfPath(std::string_view(buffer, length));
}

bool DVBViewerFound() {
    return FileExists(ProgramFolder() + "DVBViewer.exe");
}

bool MpcFound() {
    return FileExists(ProgramFolder() + "mplayerc.exe");
}

std::string GetCurrentUserName() {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    if (!GetUserNameA(buffer, &size) || size == 0) return std::string();
    return std::string(buffer, size - 1); // size counts the terminating zero
}

bool OpenDVBViewerInstanceList() {
    TInstanceListHandles& handles = Handles();
    if (handles.Mutex == nullptr) {
        handles.Mutex = OpenMutexA(SYNCHRONIZE, FALSE, kDVBViewerMutexName);
        // No mutex: no DVBViewer has published its list yet; the next hand-over tries again.
        if (handles.Mutex == nullptr) return false;
    }
    // The mapping is looked for once; a wait for the mutex that timed out leaves that to the
    // next hand-over.
    if (!handles.MappingTried && WaitForMutex(handles.Mutex)) {
        TMutexHold hold(handles.Mutex);
        handles.MappingTried = true;
        handles.Mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, kDVBViewerMappingName);
        if (handles.Mapping != nullptr) {
            const void* view = MapViewOfFile(handles.Mapping, FILE_MAP_READ, 0, 0, 0);
            MEMORY_BASIC_INFORMATION region = {};
            if (view != nullptr && VirtualQuery(view, &region, sizeof region) != 0) {
                handles.View = static_cast<const std::uint8_t*>(view);
                handles.ViewSize = region.RegionSize;
            } else if (view != nullptr) {
                UnmapViewOfFile(view);
            }
        }
    }
    return handles.View != nullptr;
}

std::uintptr_t SendToDVBViewer(const std::string& text) {
    if (!OpenDVBViewerInstanceList()) return 0;
    TInstanceListHandles& handles = Handles();
    if (!WaitForMutex(handles.Mutex)) return 0;
    TMutexHold hold(handles.Mutex);
    const std::uint32_t window = HandOverWindow(ReadInstanceList(handles.View, handles.ViewSize),
                                                GetCurrentUserName(), ProgramFolder(), text);
    if (window == 0) return 0;
    const ATOM atom = GlobalAddAtomA(text.c_str());
    if (atom == 0) return 0;
    // The atom is left to the receiver; only a message that was not posted takes it back.
    HWND receiver = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!PostMessageA(receiver, kDVBViewerHandOverMessage, atom, 0)) {
        GlobalDeleteAtom(atom);
        return 0;
    }
    return window;
}

void PlayWithDVBViewer(const std::string& path, std::int64_t ms) {
    if (SendToDVBViewer(DVBViewerHandOverText(path, ms)) != 0) return;
    StartFromProgramFolder("DVBViewer.exe", DVBViewerParameters(path, ms));
}

void PlayWithMpc(const std::string& path, std::int64_t ms, int sleepTime) {
    if (HWND running = FindWindowA("MediaPlayerClassicW", nullptr)) {
        PostMessageA(running, WM_QUIT, 0, 0);
        if (sleepTime > 0) Sleep(static_cast<DWORD>(sleepTime));
    }
    StartFromProgramFolder("mplayerc.exe", MpcParameters(path, ms));
}

bool WindowsPlayerFound(int slot) {
    return slot == 0 ? DVBViewerFound() : MpcFound();
}

void PlayWithWindowsPlayer(int slot, const std::string& utf8Path, std::int64_t ms, int sleepTime) {
    const std::string path = AnsiText(utf8Path);
    if (slot == 0)
        PlayWithDVBViewer(path, ms);
    else
        PlayWithMpc(path, ms, sleepTime);
}

} // namespace quillon

#endif
