/*
 * Reads a file front to back through one descriptor, which the constructor opens and the
 * destructor closes. Failures surface as FileError, and each ReadExactly continues where the
 * previous one stopped.
 */
#include "core/FileReader.h"

#include "core/FileError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

std::string OpenErrorText(const std::string& path, int error) {
    return "Datei " + path + " kann nicht geöffnet werden. " + std::strerror(error);
}

TFileReader::TFileReader(const std::string& path) {
    Fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) throw FileError(OpenErrorText(path, errno));
    struct stat st {};
    int error = 0;
    // A directory opens for reading without error, so it is refused here instead of failing at the
    // first read.
    if (::fstat(Fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (error != 0) {
        ::close(Fd);
        throw FileError(OpenErrorText(path, error));
    }
    Size_ = static_cast<std::uint64_t>(st.st_size);
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileReader::~TFileReader() {
    if (Fd >= 0) ::close(Fd);
}

void TFileReader::ReadExactly(std::uint8_t* buffer, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::read(Fd, buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw FileError("Stream-Lesefehler");
        buffer += n;
        count -= static_cast<std::size_t>(n);
    }
}

} // namespace quillon
