// Cutting titles out of a recording without re-encoding: the whole audio frames of each title
// (MPEG audio, or AAC as ADTS frames), into a file of its own that starts with an ID3v2.4 tag.
#pragma once

#include "core/scan/Scan.h"
#include "core/titles/CutPoints.h"
#include "core/titles/TitleFile.h"
#include "core/titles/Titles.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The pause search of quillon-scan's --cut and of a new window: ±10 s finds the gap between two
// songs when RT+ arrives a few seconds late or early.
constexpr std::int64_t kDefaultAdjustMs = 10000;

struct TCutOptions {
    std::string Folder;    // where the files go; created when missing
    std::uint16_t Pid = 0; // the audio PID of a .ts (ignored for other recordings)
    // > 0: each cut moves to the quietest place within ± this (at most kMaxAdjustMs, the
    // window's 60 s; more counts as that), between the neighbouring cuts' times (see
    // MakeCutPoints). The recording's start and end never move.
    std::int64_t AdjustMs = 0;
    // The recording as its scan found it (see ScanMpegAudioFile). When set, a recording that has
    // since become shorter, or changed without growing, is not cut (TFileError, below); one that
    // only grew, as while it is still being recorded, is cut.
    std::optional<TRecordingStamp> Scanned;
    // What the scan learned of the recording's frames (see TScanFrames). When set, the cuts lie
    // where PlanCuts(titles, AdjustMs, Frames->Levels) puts them, no frame is measured again,
    // and an audio file whose frame places are complete is not walked again: its frames are
    // copied from where the scan found them.
    const TScanFrames* Frames = nullptr;
    // When set and it turns true (from another thread, a handler called during `progress`, or a
    // signal handler), the cut stops at the next block of the recording: the files already in
    // place stay, the ones in progress are removed, and the report says Cancelled.
    const std::atomic<bool>* Cancel = nullptr;
};

// A title that could not be written, and why (the German message, as for TFileError).
struct TCutFailure {
    TTitle Title;
    std::string Message;
};

// What a cut did. Filled as it goes, so that it is also valid when CutTitles throws.
struct TCutReport {
    // The path of each file in place, in the order the files ended.
    std::vector<std::string> Written;
    // The titles that could not be written (a name or a file the target refuses), in the order
    // they failed; the other titles are cut all the same.
    std::vector<TCutFailure> Failures;
    // The cut stopped because options.Cancel turned true.
    bool Cancelled = false;

    // Every title asked for is in place: nothing failed and nothing was cancelled.
    bool Complete() const { return Failures.empty() && !Cancelled; }
};

// Cuts each title out of the recording at path (.ts: the frames of options.Pid taken out of
// their PES packets; any other name: an audio file, MPEG audio or ADTS). A title gets the frames
// whose start time t (the play time at their start, counted as the scan counts) satisfies
// Start <= t < End, after the cut points have moved to the pause when options.AdjustMs > 0.
// MPEG audio and ADTS frames are written byte for byte; a LATM frame's raw data blocks each
// become an ADTS frame (see TLatmReader::ReadFrame). Each file is "Artist - Title.mp2" (AAC:
// ".aac") in options.Folder (see TitleFileStem), never replacing an existing file: " (2)",
// " (3)" ... are added. A title that holds no frame gives no file; a title whose start is not
// before its end is left out.
// A file gets its name only when it is complete and on the disk; until then it has none (or a
// hidden temporary one where the file system cannot do without, removed when abandoned).
// Complete files are flushed together and named in groups (up to 64 files or 256 MiB): a group
// is flushed while the cut goes on and named when the next is complete. The files complete when
// the cut ends, is cancelled or fails are named before it returns.
// `progress` receives 0 to 100 as the recording is read.
// A title whose file cannot be written (its name refused, a write that fails for this file
// alone) goes into report.Failures and the others are cut. Throws TFileError, and stops, for
// the recording ("Datei %s kann nicht geöffnet werden. %s", TStreamReadError, a recording
// changed since options.Scanned), for a target folder that cannot be made ("Ordner "%s" kann
// nicht erstellt werden. %s") and for a target that takes no file at all (full, read-only, no
// access: "Datei "%s" kann nicht erstellt werden. %s"); the files already in report.Written
// stay, none in progress is left behind.
void CutTitles(const std::string& path, const TTitleList& titles, const TCutOptions& options,
               TCutReport& report, const TProgress& progress = {});

} // namespace quillon
