/*
 * Maps the cut settings to and from their ini section. Both loaders end in the IniFile overload,
 * which fills gaps with the struct's defaults, while saving goes through one IniUpdate that Commit
 * finishes.
 */
#include "core/CutSettings.h"

#include "core/IniFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quillon {

namespace {

constexpr const char* kCut = "Cut";

} // namespace

TCutSettings LoadCutSettings(const std::string& iniPath) {
    return LoadCutSettings(IniFile(iniPath));
}

TCutSettings LoadCutSettings(const IniFile& ini) {
    const TCutSettings d;
    TCutSettings s;
    s.AlignToPauses = ini.ReadBool(kCut, "AlignToPauses", d.AlignToPauses);
    // A hand-edited value is pulled into range: 0 becomes 1 and 90 becomes 60. Saving does not
    // clamp.
    s.PauseSeconds = std::clamp(ini.ReadInteger(kCut, "PauseSeconds", d.PauseSeconds),
                                kMinPauseSeconds, kMaxPauseSeconds);
    s.TargetFolder = ini.ReadString(kCut, "TargetFolder", d.TargetFolder);
    return s;
}

void SaveCutSettings(const std::string& iniPath, const TCutSettings& s) {
    // The per-user folder may not exist yet; a failure shows when the file is written.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();
    // A bare file name has no parent path, so there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    IniUpdate update{IniFile(iniPath)};
    update.WriteBool(kCut, "AlignToPauses", s.AlignToPauses);
    update.WriteInteger(kCut, "PauseSeconds", s.PauseSeconds);
    update.WriteString(kCut, "TargetFolder", s.TargetFolder);
    update.Commit();
}

} // namespace quillon
