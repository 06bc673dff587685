/*
 * Saves and loads a list of lines as one text file. Saving joins everything in memory and hands it
 * over for a single replacement; loading reads the whole file before splitting it. Bytes pass
 * through unconverted in both directions.
 */
#include "core/files/TextFile.h"

#include "core/files/AtomicFile.h"
#include "core/files/FileError.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

[[noreturn]] void ThrowCreateError(const std::string& path, int err) {
    throw TFileError(CreateErrorText(path, err));
}

[[noreturn]] void ThrowOpenError(const std::string& path, int err) {
    throw TFileError("Datei " + path + " kann nicht geöffnet werden. " + ErrorCause(err));
}

} // namespace

void SaveTextFile(const std::string& path, const std::vector<std::string>& lines) {
    if (lines.empty()) return;

    std::string data;
    std::size_t size = 0;
    // The 2 is the CR LF added to each line, so the reserved size is exact.
    for (const std::string& line : lines) size += line.size() + 2;
    data.reserve(size);
    for (const std::string& line : lines) {
        data += line;
        data += "\r\n";
    }

    if (const int err = ReplaceFileContent(path, data)) ThrowCreateError(path, err);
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
            // Kept before close, which may change errno.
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
        // Text after the last LF is still a line, taken to the end of the data as it stands.
        if (lf == std::string::npos) {
            lines.emplace_back(data, start);
            break;
        }
        std::size_t end = lf;
        // The guard keeps an empty line from looking at the byte before its start. "a\r\n\nb"
        // gives "a", "" and "b".
        if (end > start && data[end - 1] == '\r') --end;
        lines.emplace_back(data, start, end - start);
        start = lf + 1;
    }
    return lines;
}

} // namespace quillon
