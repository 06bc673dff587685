// A cut title's file: its name, and the file while the cut writes it.
#pragma once

#include "core/files/AtomicFile.h"
#include "core/titles/Titles.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// The file name of a title without folder and extension: "Artist - Title" ("Title" without
// artist, "Artist" without title, "<recording name> hh-nn-ss" without both), fit for every
// common file system: what FAT, exFAT or NTFS refuse ('/', '\', ':', '*', '?', '"', '<', '>',
// '|', control characters), bytes that are no valid UTF-8 and a leading dot become '_', a name
// the system reserves for a device ("CON", "NUL", "COM1" ...) gets a '_' added, and it is cut
// to 200 bytes on a character boundary.
std::string TitleFileStem(const TTitle& title, const std::string& recordingPath);

// One frame as the cut's walk delivers it. Offset is where its bytes lie in the recording, or
// -1 when they do not lie there in one piece (transport streams, a frame across two reads);
// then Data holds them.
struct TFrame {
    const std::uint8_t* Data = nullptr;
    std::uint32_t Length = 0;
    std::int64_t Offset = -1;
    std::int64_t Start = 0; // play time at its start
    bool Adts = false;      // an AAC frame, read while Data was valid
};

// One title's file while it is written: a file without a name in the target folder (see
// TNewFile) that gets the tag and the frames, and its name when complete. A failure that
// concerns this file alone (its name refused, a write refused for it) drops the file and is
// kept as Error(); a failure that any file in the folder would meet (a full disk, a folder that
// is read-only or gone) throws TFileError. A file abandoned before Finish vanishes.
class TTitleFile {
public:
    // stemPath: the folder and TitleFileStem; sourceFd: the recording, where Offset points.
    TTitleFile(const TTitle& title, std::string stemPath, std::string recordingName, int sourceFd);

    // Adds a frame; the first one creates the file, with the tag naming the frame's start.
    void Append(const TFrame& f);

    // No frame has come yet.
    bool Empty() const { return !started_; }
    const TTitle& Title() const { return title_; }
    const std::string& Stem() const { return stemPath_; }
    // Why this file could not be written; empty while it is fine.
    const std::string& Error() const { return error_; }

    // All frames have come: writes what waits and starts writing the file out to the disk, so
    // that several files completed in a row reach it together.
    void Complete();
    // Bytes in the file so far.
    std::uint64_t Size() const { return bytes_; }
    // After Complete: the file to flush to the disk before Name (see SyncTogether, which
    // flushes the files completed in a row together); null when there is none.
    const TNewFile* Unnamed() const { return file_.get(); }

    // After Complete and the flush of Unnamed() (syncError: its result, 0 or the errno value):
    // names the file with the first free name from suffix n on (1: none, 2: " (2)" ...);
    // returns its path, and n becomes the next suffix to try for this name. Empty when there is
    // no file: no frame came, or it failed (Error()); a failed flush drops the file.
    std::string Name(int& n, int syncError);

private:
    std::string DisplayPath() const { return stemPath_ + extension_; }
    // A failure of this file alone ends it; any other throws.
    void Fail(int err, const std::string& path, bool naming = false);
    void Open(const TFrame& first);
    void FlushBuffer();
    void FlushRange();
    void CopyByReading(std::int64_t offset, std::size_t left);

    TTitle title_;
    std::string stemPath_;
    std::string recordingName_;
    std::string extension_; // of the first frame's format
    int sourceFd_;
    bool started_ = false;
    std::unique_ptr<TNewFile> file_; // while it is written
    std::string error_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t rangeOffset_ = 0;
    std::uint64_t rangeLength_ = 0;
    std::uint64_t bytes_ = 0;
};

} // namespace quillon
