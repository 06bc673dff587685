#include "core/files/AtomicFile.h"

#include "core/files/FileError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace quillon {

namespace {

// ---- Registered temporaries: fixed slots, so that a signal handler can walk them.

// A cut keeps two groups of up to 64 complete files unnamed (one being flushed, one filling)
// besides the files it is writing.
constexpr int kSlots = 256;

struct TSlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 holds a name
    char Name[PATH_MAX];
};

TSlot Slots[kSlots];

// ---- Names

// A short hidden name beside path, so that a long file name cannot make it too long.
std::string TemporaryName(const std::string& path) {
    // Seeded once per thread: cutting creates hundreds of files in a row.
    thread_local std::mt19937_64 rng = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                               static_cast<std::uint64_t>(::getpid()));
    }();
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = FolderPrefix(path) + ".quillon-";
    for (int k = 0; k < 8; ++k) name += digits[rng() % 36];
    return name + ".tmp";
}

// Files without a name need a way to name them later: /proc/self/fd. QUILLON_NO_TMPFILE set
// uses hidden temporaries throughout (tests of that path; file systems that misbehave).
bool UnnamedFilesWork() {
    static const bool procFd = ::access("/proc/self/fd", X_OK) == 0;
    return procFd && std::getenv("QUILLON_NO_TMPFILE") == nullptr;
}

// Calls create(name) under fresh temporary names beside path until one is free; the name is
// registered before the file exists, so that a signal in between cannot miss it. The result
// of create, or -1 with errno set; `name` and `slot` hold the name taken.
template <typename Create>
int CreateUnderTemporaryName(const std::string& path, std::string& name, int& slot, Create create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TemporaryName(path);
        slot = RegisterTemporary(name);
        const int result = create(name);
        if (result >= 0) return result;
        const int err = errno;
        UnregisterTemporary(slot);
        slot = -1;
        if (err != EEXIST) {
            errno = err;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Gives the unnamed file open as fd the name path; fails with EEXIST when path exists.
int LinkUnnamed(int fd, const std::string& path) {
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Renames from to path unless path exists; 0 or the errno value.
int RenameNew(const std::string& from, const std::string& path) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without an exclusive rename: a hard link fails on an existing name.
    if (::link(from.c_str(), path.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP)) return errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), path.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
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
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// ---- TNewFile

TNewFile::~TNewFile() {
    Close();
}

void TNewFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tmpName_.empty()) ::unlink(tmpName_.c_str());
    tmpName_.clear();
    UnregisterTemporary(slot_);
    slot_ = -1;
}

int TNewFile::Create(const std::string& path) {
    Close();
    if (UnnamedFilesWork()) {
        const std::string folder = FolderPrefix(path);
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) return 0;
        // File systems without unnamed files (FAT, exFAT, network file systems) take a name.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
    fd_ = CreateUnderTemporaryName(path, tmpName_, slot_, [](const std::string& name) {
        return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (fd_ >= 0) return 0;
    const int err = errno;
    tmpName_.clear();
    return err;
}

void TNewFile::StartWriteback() {
    (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int TNewFile::Sync() const {
    return ::fsync(fd_) == 0 ? 0 : errno;
}

std::vector<int> SyncTogether(std::span<const TNewFile* const> files) {
    // Each fsync mostly waits for the disk; a few at a time are enough to share its flushes.
    constexpr std::size_t kThreads = 8;
    std::vector<int> errors(files.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();) errors[i] = files[i]->Sync();
    };
    {
        std::vector<std::jthread> helpers;
        try {
            while (helpers.size() + 1 < std::min(files.size(), kThreads))
                helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // No more threads: the ones there (and this one) do the rest.
        }
        work();
    } // the helpers end here
    return errors;
}

int TNewFile::LinkNew(const std::string& path) {
    const int err = tmpName_.empty() ? LinkUnnamed(fd_, path) : RenameNew(tmpName_, path);
    if (err != 0) return err;
    tmpName_.clear();
    Close();
    return 0;
}

int TNewFile::Replace(const std::string& path) {
    // A rename needs a name to start from: the unnamed file gets one for a moment.
    if (tmpName_.empty() &&
        CreateUnderTemporaryName(path, tmpName_, slot_, [this](const std::string& name) {
            const int err = LinkUnnamed(fd_, name);
            errno = err;
            return err == 0 ? 0 : -1;
        }) < 0) {
        const int err = errno;
        tmpName_.clear();
        return err;
    }
    if (::rename(tmpName_.c_str(), path.c_str()) != 0) return errno;
    tmpName_.clear();
    Close();
    return 0;
}

int ReplaceFileContent(const std::string& path, const std::string& data) {
    // A link is followed, so that the link stays and its target gets the new content.
    std::string target = path;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // An existing file that may not be written is not replaced, as an overwrite would fail.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return errno;

    TNewFile file;
    if (const int err = file.Create(target)) return err;
    if (exists) (void)::fchmod(file.Fd(), st.st_mode & 07777); // keep the mode
    if (!WriteAll(file.Fd(), data.data(), data.size())) return errno;
    if (const int err = file.Sync()) return err;
    if (const int err = file.Replace(target)) return err;
    // Make the rename itself durable; the file is in place even if this fails.
    SyncFolderOf(target);
    return 0;
}

// ---- Registered temporaries

int RegisterTemporary(const std::string& name) {
    if (name.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = 0;
        if (!Slots[i].State.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
        std::memcpy(Slots[i].Name, name.c_str(), name.size() + 1);
        Slots[i].State.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnregisterTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) Slots[slot].State.store(0, std::memory_order_release);
}

void RemoveRegisteredTemporaries() {
    static_assert(std::atomic<int>::is_always_lock_free);
    const int savedErrno = errno;
    for (TSlot& slot : Slots)
        if (slot.State.load(std::memory_order_acquire) == 2) ::unlink(slot.Name);
    errno = savedErrno;
}

} // namespace quillon
