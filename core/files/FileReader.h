// Sequential reading of a recording in large blocks, with the user-facing error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

// What a scan found of a recording when it opened it: its size and time of last change. A cut
// compares them with the recording as it is then (TCutOptions::Scanned).
struct TRecordingStamp {
    std::uint64_t Size = 0;
    std::int64_t ChangedNs = 0; // the time of last change, in ns since the epoch

    bool operator==(const TRecordingStamp&) const = default;
};

class TFileReader {
public:
    // Opens for reading; throws TFileError "Datei %s kann nicht geöffnet werden. %s".
    explicit TFileReader(const std::string& path);
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // Size of the file when it was opened.
    std::uint64_t Size() const { return stamp_.Size; }
    // Its size and time of last change when it was opened.
    const TRecordingStamp& Stamp() const { return stamp_; }
    // The open file, for reads at an offset that do not move the sequential reading.
    int Fd() const { return fd_; }
    // Reads exactly count bytes; throws TStreamReadError when the file ends early or a read
    // fails.
    void ReadExactly(std::uint8_t* buffer, std::size_t count);

private:
    int fd_ = -1;
    TRecordingStamp stamp_;
};

// The stamp of the file open as fd; false with errno set when it cannot be read.
bool ReadRecordingStamp(int fd, TRecordingStamp& stamp);

} // namespace quillon
