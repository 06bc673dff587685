// A recording that is still being written, or a stream on standard input: reads what has
// arrived so far and waits for more without spinning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

class TGrowingFile {
public:
    // "-" is standard input. Throws TFileError "Datei %s kann nicht geöffnet werden. %s".
    explicit TGrowingFile(const std::string& path);
    ~TGrowingFile();
    TGrowingFile(const TGrowingFile&) = delete;
    TGrowingFile& operator=(const TGrowingFile&) = delete;

    // Reads up to count bytes of what has arrived; 0 when nothing new is there yet. Never
    // blocks. Throws TFileError when the file has become shorter than what was read, or when
    // another file now has its name (a recording replaced), and TStreamReadError when a read
    // fails.
    std::size_t Read(std::uint8_t* buffer, std::size_t count);
    // No byte will come any more: the writer of a pipe has closed it, or standard input is a
    // file read to its end. A file named on the command line never ends by itself.
    bool Ended() const { return ended_; }
    // Waits at most timeoutMs until more bytes may have arrived (file notifications, or the
    // pipe becoming readable); returns early when a signal arrives.
    void Wait(int timeoutMs);
    // Bytes read so far.
    std::uint64_t Position() const { return position_; }

private:
    // Throws when the file under the name is no longer the one being read.
    void CheckSameFile();

    std::string path_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool stream_ = false;  // a pipe, socket or device: read as it becomes ready
    bool endless_ = false; // a regular file named on the command line: it may still grow
    bool ended_ = false;
    int notify_ = -1; // inotify descriptor watching the file, when it could be set up
    std::uint64_t position_ = 0;
    std::uint64_t device_ = 0, inode_ = 0;
};

} // namespace quillon
