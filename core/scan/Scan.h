// Scans of a whole recording into records: one per RadioText message, with its RT+ tags.
#pragma once

#include "core/audio/FrameClock.h"
#include "core/audio/FramePlaces.h"
#include "core/audio/LevelTable.h"
#include "core/files/FileReader.h"
#include "core/rds/RDSParser.h"
#include "core/rds/RdsData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace quillon {

// Receives the scan's progress in percent, 0 to 100, each value once.
using TProgress = std::function<void(int percent)>;

// Appends a record with the parser's RadioText and PlayTime.
void HandleRadioText(TRecordList& records, const TRDSParser& parser);
// Stores the parser's RT+ tags on the newest record; dropped before the first record.
void HandleRTPlus(TRecordList& records, const TRDSParser& parser);

// What a scan learns of the recording's frames beside its records: the level of every frame
// (for the pause search and the pictures of the page "Schnitt"), and for an audio file where
// each frame lies (Places.Complete() false for a transport stream or LATM), so that a cut after
// the scan neither measures nor walks the recording again.
struct TScanFrames {
    TLevelTable Levels;
    TFramePlaces Places;
    // False: the levels are not measured (all unknown), for a cut without the pause search.
    bool Loudness = true;
};

// Both scans empty `records` first and read every byte of the file (every whole packet of a
// transport stream). They return the play time in milliseconds of all audio frames walked, the
// length of the recording as the records count it. They throw TFileError: "Datei %s kann nicht
// geöffnet werden. %s" when the file cannot be opened, TStreamReadError when reading fails or
// the file shrinks; the records gathered until then stay in `records`. `stamp`, when given,
// receives the recording's stamp as the scan opened it; `frames`, when given, is filled anew.
std::int64_t ScanMpegAudioFile(const std::string& path, TRecordList& records,
                               const TProgress& progress = {}, TRecordingStamp* stamp = nullptr,
                               TScanFrames* frames = nullptr);
std::int64_t ScanTransportStreamFile(const std::string& path, std::uint16_t pid,
                                     TRecordList& records, const TProgress& progress = {},
                                     TRecordingStamp* stamp = nullptr,
                                     TScanFrames* frames = nullptr);

// What a scan with `frames` learns of the recording's frames, without reading its RDS: for a
// recording scanned without them (the page "Schnitt" has them made in the background the first
// time it needs them). pid: the audio PID of a transport stream, 0 for an audio file. Returns
// false, `frames` incomplete, when `cancel` turns true; throws TFileError as the scans.
bool ScanFrames(const std::string& path, std::uint16_t pid, TScanFrames& frames,
                const TProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// The frame start times of the recording (its PID for a transport stream, 0 for an audio file),
// from its first audio frame in the first MiB; none when there is none or the file cannot be
// read. Time fields step from frame start to frame start.
std::optional<TFrameClock> AudioFrameClock(const std::string& path, std::uint16_t pid);

} // namespace quillon
