/*
 * Supplies the steps of an atomic file write, which the caller runs in order: CreateTemporary
 * opens a uniquely named file, WriteAll fills it, and after the caller's rename SyncFolderOf
 * flushes the folder. FolderPrefix keeps temporary and target in one folder, since a rename cannot
 * cross file systems.
 */
#include "core/AtomicFile.h"

#include "core/FileError.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <random>
#include <system_error>
#include <unistd.h>

namespace quillon {

std::string ErrorCause(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string CreateErrorText(const std::string& path, int err) {
    return "Datei \"" + FullFileName(path) + "\" kann nicht erstellt werden. " + ErrorCause(err);
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may accept fewer bytes than asked: if 4096 of 10000 go out, the loop continues
        // with the remaining 5904.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderPrefix(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "/a/b.ts" gives "/a/", and "b.ts" gives an empty prefix, so appending a name works in both
    // cases.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int CreateTemporary(const std::string& path, std::string& tmpName) {
    // Seeded once per thread: cutting creates hundreds of files in a row.
    thread_local std::mt19937_64 rng = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                               static_cast<std::uint64_t>(::getpid()));
    }();
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short hidden name, so that a long file name cannot make it too long.
        tmpName = FolderPrefix(path) + ".quillon-";
        for (int k = 0; k < 8; ++k) tmpName += digits[rng() % 36];
        tmpName += ".tmp";
        // O_EXCL makes the open fail on an existing name, so no other file is ever overwritten.
        const int fd = ::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name collision is worth another try; other errors, such as a missing folder,
        // would recur and go straight to the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolderOf(const std::string& path) {
    const std::string folder = FolderPrefix(path);
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

} // namespace quillon
