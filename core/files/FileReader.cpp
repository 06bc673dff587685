/*
 * Reads an open file front to back and records its size and change time at opening. The
 * constructor either leaves a usable descriptor and stamp or throws.
 */
#include "core/files/FileReader.h"

#include "core/files/FileError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

TRecordingStamp StampOf(const struct stat& st) {
    // Seconds and nanoseconds are joined into one count: 5 s and 7 ns give 5000000007.
    return {static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

} // namespace

bool ReadRecordingStamp(int fd, TRecordingStamp& stamp) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    stamp = StampOf(st);
    return true;
}

TFileReader::TFileReader(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw TFileError(OpenErrorText(path, errno));
    struct stat st {};
    int error = 0;
    if (::fstat(fd_, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (error != 0) {
        ::close(fd_);
        throw TFileError(OpenErrorText(path, error));
    }
    stamp_ = StampOf(st);
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileReader::~TFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

void TFileReader::ReadExactly(std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file while count bytes are still owed, so it fails like a read error.
        if (n <= 0) throw TStreamReadError();
        buffer += n;
        count -= static_cast<std::size_t>(n);
    }
}

} // namespace quillon
