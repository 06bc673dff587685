// The section "Cut" of the settings file: how the window's page "Schnitt" cuts and where the
// files go.
#pragma once

#include "core/IniFile.h"

#include <string>

namespace quillon {

struct TCutSettings {
    bool AlignToPauses = true; // cbAlign "An Pausen ausrichten"
    int PauseSeconds = 10;     // seAlign: the pause search reaches this far from each cut
    std::string TargetFolder;  // edFolder "Zielordner", native bytes; empty: the recording's
};

// PauseSeconds lies within 1..60.
constexpr int kMinPauseSeconds = 1;
constexpr int kMaxPauseSeconds = 60;

// Missing keys give the defaults above; PauseSeconds is kept within its range.
TCutSettings LoadCutSettings(const std::string& iniPath);
TCutSettings LoadCutSettings(const IniFile& ini);
// Writes the section in one atomic rewrite; throws FileError when the file cannot be written.
void SaveCutSettings(const std::string& iniPath, const TCutSettings& settings);

} // namespace quillon
