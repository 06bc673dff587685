/*
 * Resolves the typed target folder to a path and moves the cut settings between a struct and their
 * section of the INI file. Loading reads from a TIniFile snapshot, with the member defaults of
 * TCutSettings standing in for missing values. Saving gathers its writes in one TIniUpdate, and
 * nothing reaches the file before Commit().
 */
#include "core/settings/CutSettings.h"

#include "core/settings/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quillon {

namespace {

constexpr const char* kCut = "Cut";

// The home folder of a user of the user database (empty name: the user running the program).
std::optional<std::string> UserHome(const std::string& name) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, hence the fallback. pw_dir points into this
    // buffer, so the result is copied to a string before the buffer goes.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    const int error =
        name.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                     : ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
    // An unknown user is no error to these calls: they return 0 and leave found null.
    if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    return std::string(found->pw_dir);
}

// "~" or "~name" at the start of a path as a shell expands it; none when it does not.
std::optional<std::string> ExpandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return std::nullopt;
    const std::size_t slash = path.find('/');
    // In "~bob/x" the slash is at 4, so the 3 characters "bob" are taken; "~/x" gives an empty
    // name.
    const std::string name = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    std::optional<std::string> home;
    if (name.empty()) {
        const char* env = std::getenv("HOME");
        home = env != nullptr && *env != '\0' ? std::optional<std::string>(env) : UserHome({});
    } else {
        home = UserHome(name);
    }
    if (!home) return std::nullopt;
    return slash == std::string::npos ? *home : *home + path.substr(slash);
}

} // namespace

std::string CutTargetFolder(const std::string& typed, const std::string& recordingFolder) {
    namespace fs = std::filesystem;
    // Joining with an absolute path drops the left side, so an expanded or absolute entry replaces
    // the recording's folder. An empty entry adds at most a '/', which the loop below takes off.
    const fs::path folder = fs::path(recordingFolder) / ExpandTilde(typed).value_or(typed);
    std::string normal = folder.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

TCutSettings LoadCutSettings(const std::string& iniPath) {
    return LoadCutSettings(TIniFile(iniPath));
}

TCutSettings LoadCutSettings(const TIniFile& ini) {
    const TCutSettings d;
    TCutSettings s;
    s.AlignToPauses = ini.ReadBool(kCut, "AlignToPauses", d.AlignToPauses);
    // 90 is read as 60 and 0 as 1; text that is no integer gives 10.
    s.PauseSeconds = std::clamp(ini.ReadInteger(kCut, "PauseSeconds", d.PauseSeconds),
                                kMinPauseSeconds, kMaxPauseSeconds);
    s.TargetFolder = ini.ReadString(kCut, "TargetFolder", d.TargetFolder);
    return s;
}

void SaveCutSettings(const std::string& iniPath, const TCutSettings& s) {
    // The per-user folder may not exist yet; a failure shows when the file is written.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    TIniUpdate update{TIniFile(iniPath)};
    update.WriteBool(kCut, "AlignToPauses", s.AlignToPauses);
    update.WriteInteger(kCut, "PauseSeconds", s.PauseSeconds);
    update.WriteString(kCut, "TargetFolder", s.TargetFolder);
    update.Commit();
}

} // namespace quillon
