// The section "Cut" of the settings file: how the window's page "Schnitt" cuts and where the
// files go.
#pragma once

#include "core/settings/IniFile.h"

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

// The folder that "Zielordner" names, as the files go there: empty is the recording's folder, a
// relative path lies in it. As in a shell, "~" and "~/…" start at the home folder ($HOME, else
// the user database) and "~name" and "~name/…" at that user's home folder; a name the user
// database does not know stays a folder name. The result is lexically normal, without a
// trailing '/'.
std::string CutTargetFolder(const std::string& typed, const std::string& recordingFolder);

// Missing keys give the defaults above; PauseSeconds is kept within its range.
TCutSettings LoadCutSettings(const std::string& iniPath);
TCutSettings LoadCutSettings(const TIniFile& ini);
// Writes the section in one atomic rewrite; throws TFileError when the file cannot be written.
void SaveCutSettings(const std::string& iniPath, const TCutSettings& settings);

} // namespace quillon
