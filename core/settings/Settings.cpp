/*
 * Translates between the sections of the settings file and the structs TOptions and
 * TWindowPosition. Each Load function that takes a path builds a TIniFile and hands it to its
 * overload, so the rules for defaults and ranges stand in one place, and LoadOptions fetches the
 * filter list from the same snapshot. The two save functions create the folder first, gather their
 * changes in a TIniUpdate and end with Commit. No state lives between calls: the caller passes the
 * path, which SettingsFilePath can choose.
 */
#include "core/settings/Settings.h"

#include "core/files/FileError.h"
#include "core/settings/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace quillon {

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kFilterlist = "Filterlist";
constexpr const char* kPosition = "Position";

// The save functions create the folder of the file (the per-user folder on first use);
// a failure shows when the file itself is written.
void CreateFolderOf(const std::string& iniPath) {
    const std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();
    // A bare file name has an empty parent path, so there is no folder to create.
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

// A variable that is set but empty counts as unset, so an empty QUILLON_INI falls through to the
// folder rules. The pointer belongs to the environment and must not be freed.
const char* EnvOrNull(const char* name) {
    const char* value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

} // namespace

TOptions LoadOptions(const std::string& iniPath) {
    return LoadOptions(TIniFile(iniPath));
}

TOptions LoadOptions(const TIniFile& ini) {
    // An untouched TOptions supplies the fallback for each key, which keeps the defaults in the
    // struct alone.
    const TOptions d;
    TOptions o;
    o.UseFilterlist = ini.ReadBool(kOptions, "UseFilterlist", d.UseFilterlist);
    o.Successive = ini.ReadBool(kOptions, "Successive", d.Successive);
    o.AutoSave = ini.ReadBool(kOptions, "AutoSave", d.AutoSave);
    o.MatchCase = ini.ReadBool(kOptions, "MatchCase", d.MatchCase);
    o.WriteFilename = ini.ReadBool(kOptions, "WriteFilename", d.WriteFilename);
    o.Instance = ini.ReadBool(kOptions, "Instance", d.Instance);
    o.AutoSaveOptions = ini.ReadBool(kOptions, "AutoSaveOptions", d.AutoSaveOptions);
    o.SleepTime = ini.ReadInteger(kOptions, "sleeptime", d.SleepTime);
    o.Similar = ini.ReadBool(kOptions, "Similar", d.Similar);
    // A slider value outside the range moves to the nearer end: -5 gives 0 and 250 gives 100.
    o.SimilarPos = std::clamp(ini.ReadInteger(kOptions, "SimilarPos", d.SimilarPos), 0, 100);
    o.AutoFilter = ini.ReadBool(kOptions, "AutoFilter", d.AutoFilter);
    o.AutoFilterPos =
        std::clamp(ini.ReadInteger(kOptions, "AutoFilterPos", d.AutoFilterPos), 0, 100);
    o.Minute = std::clamp(ini.ReadInteger(kOptions, "Minute", d.Minute), 0, 180);
    o.OnlyAuto = ini.ReadBool(kOptions, "OnlyAuto", d.OnlyAuto);
    o.Volume = std::clamp(ini.ReadInteger(kOptions, "Volume", d.Volume), 0, 100);
    const int player = ini.ReadInteger(kOptions, "Player", d.Player);
    // Player is a choice and not a scale, so a bad number falls back to the default instead of the
    // nearest end: -1 gives 2, where a clamp would give 0.
    o.Player = (player >= 0 && player <= 2) ? player : d.Player;
    o.FilterList = LoadFilterList(ini);
    return o;
}

std::vector<std::string> LoadFilterList(const std::string& iniPath) {
    return LoadFilterList(TIniFile(iniPath));
}

std::vector<std::string> LoadFilterList(const TIniFile& ini) {
    std::vector<std::string> entries;
    for (int n = 0;; ++n) {
        std::string entry = ini.ReadString(kFilterlist, std::to_string(n), "");
        // A gap ends the list: with the keys 0, 1 and 3 two entries are loaded. SaveOptions must
        // therefore number without gaps.
        if (entry.empty()) break;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void SaveOptions(const std::string& iniPath, const TOptions& o) {
    CreateFolderOf(iniPath);
    TIniUpdate update{TIniFile(iniPath)};
    // The old entries must go before the new ones are written. If the list shrank from five
    // entries to three, the keys 3 and 4 would otherwise remain and be loaded as entries again.
    update.EraseSection(kFilterlist);
    update.WriteBool(kOptions, "UseFilterlist", o.UseFilterlist);
    update.WriteBool(kOptions, "Successive", o.Successive);
    update.WriteBool(kOptions, "AutoSave", o.AutoSave);
    update.WriteBool(kOptions, "MatchCase", o.MatchCase);
    update.WriteBool(kOptions, "WriteFilename", o.WriteFilename);
    update.WriteBool(kOptions, "Instance", o.Instance);
    update.WriteBool(kOptions, "AutoSaveOptions", o.AutoSaveOptions);
    update.WriteBool(kOptions, "Similar", o.Similar);
    update.WriteInteger(kOptions, "SimilarPos", o.SimilarPos);
    update.WriteBool(kOptions, "AutoFilter", o.AutoFilter);
    update.WriteInteger(kOptions, "AutoFilterPos", o.AutoFilterPos);
    update.WriteInteger(kOptions, "Minute", o.Minute);
    update.WriteBool(kOptions, "OnlyAuto", o.OnlyAuto);
    update.WriteInteger(kOptions, "Volume", o.Volume);
    // Anything but 0 or 1 is stored as 2, so the file receives no value that LoadOptions would
    // reject.
    update.WriteInteger(kOptions, "Player", (o.Player == 0 || o.Player == 1) ? o.Player : 2);
    // Counts the entries stored, not the rows seen: the rows "a", "" and "b" get the keys 0 and 1.
    // It grows after WriteString has returned, so an entry that throws uses up no number.
    int number = 0;
    for (const std::string& entry : o.FilterList) {
        if (entry.empty()) continue;
        try {
            update.WriteString(kFilterlist, std::to_string(number), entry);
            ++number;
        } catch (const TFileError&) {
            // The entry cannot be stored; the next one takes its number.
        }
    }
    // Stands outside the try block above, so a TFileError raised here reaches the caller, unlike
    // one for a single entry.
    update.Commit();
}

TWindowPosition LoadPosition(const std::string& iniPath) {
    return LoadPosition(TIniFile(iniPath));
}

// X and Y are passed on as stored, like H; negative values are not corrected here.
TWindowPosition LoadPosition(const TIniFile& ini) {
    const TWindowPosition d;
    TWindowPosition p;
    p.X = ini.ReadInteger(kPosition, "X", d.X);
    p.Y = ini.ReadInteger(kPosition, "Y", d.Y);
    p.H = ini.ReadInteger(kPosition, "H", d.H);
    p.AlwaysOnTop = ini.ReadBool(kPosition, "AlwaysOnTop", d.AlwaysOnTop);
    return p;
}

void SavePosition(const std::string& iniPath, const TWindowPosition& p) {
    CreateFolderOf(iniPath);
    TIniUpdate update{TIniFile(iniPath)};
    update.WriteInteger(kPosition, "X", p.X);
    update.WriteInteger(kPosition, "Y", p.Y);
    update.WriteInteger(kPosition, "H", p.H);
    update.WriteBool(kPosition, "AlwaysOnTop", p.AlwaysOnTop);
    update.Commit();
}

bool ReadInstance(const std::string& iniPath) {
    // The fallback comes from TOptions, so this early answer agrees with what LoadOptions gives
    // later for the same file.
    return TIniFile(iniPath).ReadBool(kOptions, "Instance", TOptions{}.Instance);
}

bool SettingsFileExists(const std::string& iniPath) {
    return TIniFile(iniPath).Exists();
}

std::string SettingsFilePath(const std::string& exeDir) {
    namespace fs = std::filesystem;
    if (const char* named = EnvOrNull("QUILLON_INI")) return named;

    // exeDir must come without a trailing slash: "/usr/bin/" has an empty last component and would
    // not be recognised as a "bin" folder.
    const fs::path dir(exeDir);
    const fs::path local = dir / "Quillon.ini";
    // The checks below use ec so that a failed lookup does not throw; it simply counts as "not
    // there".
    std::error_code ec;
    // An installed program (PREFIX/bin beside PREFIX/share) never writes into its folder,
    // not even when run by a user who may, such as root.
    const bool installed =
        dir.filename() == "bin" && fs::is_directory(dir.parent_path() / "share", ec);
    // An existing local file is chosen even if the folder is read-only. Otherwise the folder
    // itself must be writable, because creating a file needs that permission.
    if (!installed && (fs::exists(local, ec) || ::access(dir.c_str(), W_OK) == 0))
        return local.string();

    fs::path config;
    const char* xdg = EnvOrNull("XDG_CONFIG_HOME");
    // A relative value would make the place depend on the working directory, so it is treated like
    // an unset one.
    if (xdg != nullptr && fs::path(xdg).is_absolute()) {
        config = xdg;
    } else {
        const char* home = EnvOrNull("HOME");
        // Without HOME the path is the relative ".config", resolved against the working directory.
        config = fs::path(home != nullptr ? home : "") / ".config";
    }
    return (config / "Quillon" / "Quillon.ini").string();
}

} // namespace quillon
