// The settings file Quillon.ini: options, filter list and window position over TOptions and
// TWindowPosition. Every function reads or writes the file at once; nothing is kept. The
// readers also take an TIniFile, so that several of them answer from one snapshot of the file.
#pragma once

#include "core/settings/IniFile.h"
#include "core/settings/Options.h"

#include <string>
#include <vector>

namespace quillon {

// Section "Options" with the designed defaults; slider values are kept within 0..100, Minute
// within 0..180, a Player other than 0, 1, 2 leaves 2. FilterList as LoadFilterList gives it.
// A missing file gives the designed options.
TOptions LoadOptions(const std::string& iniPath);
TOptions LoadOptions(const TIniFile& ini);

// Section "Filterlist": the keys "0", "1", … up to the first empty or missing value.
std::vector<std::string> LoadFilterList(const std::string& iniPath);
std::vector<std::string> LoadFilterList(const TIniFile& ini);

// Removes section "Filterlist", writes the "Options" keys (never "sleeptime") and then the
// non-empty filter entries under "0", "1", … without gaps, all in one atomic rewrite.
// An entry the file cannot hold (a line break) is skipped and the next takes its number.
// Throws TFileError when the file cannot be written; the file then stays as it was.
void SaveOptions(const std::string& iniPath, const TOptions& options);

// Section "Position": X, Y, H, AlwaysOnTop. H is returned as stored (the window enforces
// its minimum height).
TWindowPosition LoadPosition(const std::string& iniPath);
TWindowPosition LoadPosition(const TIniFile& ini);
void SavePosition(const std::string& iniPath, const TWindowPosition& position);

// "Instance" of section "Options" (default true), read before the window exists.
bool ReadInstance(const std::string& iniPath);

bool SettingsFileExists(const std::string& iniPath);

// The settings file: $QUILLON_INI when set; else Quillon.ini in exeDir, unless the program is
// installed (exeDir is a "bin" folder beside a "share" folder) or exeDir is not writable and
// holds no Quillon.ini: then $XDG_CONFIG_HOME/Quillon/Quillon.ini (default
// ~/.config/Quillon/Quillon.ini). The save functions create a missing folder of the file.
std::string SettingsFilePath(const std::string& exeDir);

} // namespace quillon
