// Cutting titles out of a recording without re-encoding: the whole audio frames of each title
// (MPEG audio, or AAC as ADTS frames), into a file of its own that starts with an ID3v2.4 tag.
#pragma once

#include "core/Scan.h"
#include "core/Titles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// The pause search of quillon-scan's --cut and of a new window: ±10 s finds the gap between two
// songs when RT+ arrives a few seconds late or early.
constexpr std::int64_t DefaultAdjustMs = 10000;

struct TCutOptions {
    std::string Folder;        // where the files go; created when missing
    std::uint16_t Pid = 0;     // the audio PID of a .ts (ignored for other recordings)
    std::int64_t AdjustMs = 0; // > 0: each cut point moves to the quietest place within ± this
};

// Cuts each title out of the recording at path (.ts: the frames of options.Pid taken out of
// their PES packets; any other name: an audio file, MPEG audio or ADTS). A title gets the frames
// whose start time t (the play time at their start, counted as the scan counts) satisfies
// Start <= t < End, after the cut points have moved to the pause when options.AdjustMs > 0.
// MPEG audio and ADTS frames are written byte for byte; a LATM frame's raw data blocks each
// become an ADTS frame (see TLatmReader::ReadFrame). Each file is "Artist - Title.mp2" (AAC:
// ".aac") in options.Folder (see TitleFileStem), never replacing an existing file: " (2)",
// " (3)" ... are added. A title that holds no frame gives no file.
// Every file is written to a temporary file first and renamed when complete. The path of each
// file written is appended to `written` as soon as it is in place, in the order the files end.
// `progress` receives 0 to 100 as the recording is read.
// Throws FileError: the scan's "Datei %s kann nicht geöffnet werden. %s" and
// "Stream-Lesefehler" for the recording, and "Datei "%s" kann nicht erstellt werden. %s" for a
// file that cannot be written; no temporary file is left behind, and the files already in
// `written` stay.
void CutTitles(const std::string& path, const TTitleList& titles, const TCutOptions& options,
               std::vector<std::string>& written, const TProgress& progress = {});

// The file name of a title without folder and extension: "Artist - Title" ("Title" without
// artist, "Artist" without title, "<recording name> hh-nn-ss" without both), with '/', control
// characters and a leading dot replaced by '_', cut to 200 bytes on a character boundary.
std::string TitleFileStem(const TTitle& title, const std::string& recordingPath);

} // namespace quillon
