#include "core/TextFile.h"

#include "core/FileError.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillon {

namespace {

std::string Cause(int err) {
    return std::error_code(err, std::generic_category()).message();
}

[[noreturn]] void ThrowCreateError(const std::string& path, int err) {
    throw FileError("Datei \"" + FullFileName(path) + "\" kann nicht erstellt werden. " +
                    Cause(err));
}

[[noreturn]] void ThrowOpenError(const std::string& path, int err) {
    throw FileError("Datei " + path + " kann nicht geöffnet werden. " + Cause(err));
}

// Writes all of data; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder part of path with its final slash; empty for a bare file name.
std::string FolderPrefix(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a new temporary file beside path, readable as a freshly created file would be
// (the process umask applies); returns its descriptor and name, or -1 with errno set.
int CreateTemporary(const std::string& path, std::string& tmpName) {
    std::random_device rd;
    std::mt19937_64 rng((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                        static_cast<std::uint64_t>(::getpid()));
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A short hidden name, so that a long file name cannot make it too long.
        tmpName = FolderPrefix(path) + ".quillon-";
        for (int k = 0; k < 8; ++k) tmpName += digits[rng() % 36];
        tmpName += ".tmp";
        const int fd = ::open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void SaveTextFile(const std::string& path, const std::vector<std::string>& lines) {
    if (lines.empty()) return;

    std::string data;
    std::size_t size = 0;
    for (const std::string& line : lines) size += line.size() + 2;
    data.reserve(size);
    for (const std::string& line : lines) {
        data += line;
        data += "\r\n";
    }

    // A link is followed, so that the link stays and its target gets the new text.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    // An existing file that may not be written is not replaced, as an overwrite would fail.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        ThrowCreateError(path, errno);

    std::string tmpName;
    const int fd = CreateTemporary(target, tmpName);
    if (fd < 0) ThrowCreateError(path, errno);
    if (exists && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777); // keep the mode

    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpName.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpName.c_str());
        ThrowCreateError(path, err);
    }

    // Make the rename itself durable; the file is in place even if this fails.
    const std::string folder = FolderPrefix(target);
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

std::vector<std::string> LoadTextFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowOpenError(path, errno);

    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            ThrowOpenError(path, err);
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t lf = data.find('\n', start);
        if (lf == std::string::npos) {
            lines.emplace_back(data, start);
            break;
        }
        std::size_t end = lf;
        if (end > start && data[end - 1] == '\r') --end;
        lines.emplace_back(data, start, end - start);
        start = lf + 1;
    }
    return lines;
}

} // namespace quillon
