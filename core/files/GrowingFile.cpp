/*
 * Follows a file that may still grow, or a stream, through one descriptor. The constructor sorts
 * the input into stream, growing file or finite standard input, and Read and Wait act on that
 * choice. A caller alternates the two: Read takes what is there, Wait sleeps until more may have
 * come. At the end of the data, Read either marks the input as ended or checks that the name still
 * leads to the same file.
 */
#include "core/files/GrowingFile.h"

#include "core/files/FileError.h"
#include "core/files/FileReader.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

TGrowingFile::TGrowingFile(const std::string& path) : path_(path) {
    const bool standardInput = path == "-";
    if (standardInput) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw TFileError(OpenErrorText(path, errno));
        ownsFd_ = true;
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd_, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    if (error != 0) {
        if (ownsFd_) ::close(fd_);
        throw TFileError(OpenErrorText(path, error));
    }
    stream_ = !S_ISREG(st.st_mode);
    // Standard input redirected from a regular file is neither stream nor endless, so its first
    // end of file ends it.
    endless_ = !stream_ && !standardInput;
    // Device and inode together identify the opened file, whatever its name later points to.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    if (endless_) {
        // Every write, and a rename or removal of the file, wakes the wait at once; without
        // notifications the wait polls.
        notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_ >= 0 && ::inotify_add_watch(notify_, path.c_str(),
                                                IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF |
                                                    IN_DELETE_SELF | IN_CLOSE_WRITE) < 0) {
            ::close(notify_);
            // With -1 here, Wait falls back to sleeping for its full timeout.
            notify_ = -1;
        }
    }
}

TGrowingFile::~TGrowingFile() {
    if (notify_ >= 0) ::close(notify_);
    if (ownsFd_) ::close(fd_);
}

std::size_t TGrowingFile::Read(std::uint8_t* buffer, std::size_t count) {
    if (ended_ || count == 0) return 0;
    if (stream_) {
        pollfd p{fd_, POLLIN, 0};
        // Without this check, the read could block on an empty pipe. A closed pipe also counts as
        // ready, so the read below runs and returns 0.
        if (::poll(&p, 1, 0) <= 0) return 0;
    }
    ssize_t n;
    do n = ::read(fd_, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (n < 0) throw TStreamReadError();
    if (n == 0) {
        if (!endless_)
            ended_ = true;
        else
            CheckSameFile();
        // For a growing file, 0 only means nothing new yet; the next Read tries again from the
        // same offset.
        return 0;
    }
    position_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
}

void TGrowingFile::CheckSameFile() {
    struct stat open {};
    // With 5000 bytes read and a size of 3000, the file was cut short, and reading on would never
    // meet new data at the right place.
    if (::fstat(fd_, &open) == 0 && static_cast<std::uint64_t>(open.st_size) < position_)
        throw TFileError("Datei " + path_ + " ist kürzer geworden (" +
                         std::to_string(open.st_size) + " statt " + std::to_string(position_) +
                         " Bytes gelesen); sie wird nicht weiter verfolgt.");
    struct stat named {};
    if (::stat(path_.c_str(), &named) != 0 || named.st_dev != device_ || named.st_ino != inode_)
        throw TFileError("Datei " + path_ +
                         " wurde ersetzt oder entfernt (unter dem Namen liegt nicht mehr die "
                         "verfolgte Aufnahme); sie wird nicht weiter verfolgt.");
}

void TGrowingFile::Wait(int timeoutMs) {
    if (ended_) return;
    // A negative descriptor means there is nothing to watch, so the poll below serves as a plain
    // sleep.
    pollfd p{stream_ ? fd_ : notify_, POLLIN, 0};
    if (p.fd < 0) {
        ::poll(nullptr, 0, timeoutMs);
        return;
    }
    if (::poll(&p, 1, timeoutMs) > 0 && !stream_) {
        // The events only wake the wait; what changed is read from the file itself.
        std::array<char, 4096> events;
        // Queued events must be drained, or the next poll would return at once. The descriptor is
        // non-blocking, so the loop ends when the queue is empty.
        while (::read(notify_, events.data(), events.size()) > 0) {
        }
    }
}

} // namespace quillon
