// A folder in which nobody can create files, root included: for tests of failed saves. Shared
// by the core tests and the window tests.
#pragma once

#include <filesystem>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon::test {

// Makes a folder refuse new files, also for root (immutable flag), or writable again; false
// when nothing here can make it so (a test then skips).
inline bool SetFolderReadOnly(const std::filesystem::path& dir, bool readOnly) {
    ::chmod(dir.c_str(), readOnly ? 0555 : 0755);
    if (readOnly && ::access(dir.c_str(), W_OK) != 0) return true;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok && (::access(dir.c_str(), W_OK) != 0) == readOnly;
}

// A folder made read-only for one scope; writable again at its end, so that it can be removed.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path dir)
        : Dir(std::move(dir)), Made(SetFolderReadOnly(Dir, true)) {}
    ~ReadOnlyFolder() { SetFolderReadOnly(Dir, false); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // False when the folder could not be made read-only.
    explicit operator bool() const { return Made; }

private:
    std::filesystem::path Dir;
    bool Made;
};

} // namespace quillon::test
