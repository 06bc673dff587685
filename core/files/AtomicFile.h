// Files that appear whole or not at all: written without a name (or under a hidden temporary
// one beside the target), flushed to the disk, and only then given their name.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace quillon {

// Writes all size bytes; false with errno set on failure.
bool WriteAll(int fd, const void* data, std::size_t size);

// The folder part of path with its final slash; empty for a bare file name.
std::string FolderPrefix(const std::string& path);

// Makes a new name in the folder of path durable; failures are ignored, the file is in place.
void SyncFolderOf(const std::string& path);

// A file being written that gets its name only when it is complete. Where the file system
// allows it, the file has no name until then, so that nothing is left behind even when the
// process is killed; elsewhere it is a hidden temporary ".quillon-*.tmp" beside the target,
// registered for RemoveRegisteredTemporaries. Created with the mode a new file gets (umask).
// Abandoned (destroyed before it is named), it vanishes.
class TNewFile {
public:
    TNewFile() = default;
    ~TNewFile();
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Creates the file in the folder of path (a file's path, not the folder's); 0 or the errno
    // value.
    int Create(const std::string& path);
    int Fd() const { return fd_; }
    // The file has a name while it is written (the file system takes no unnamed files).
    bool HasTemporaryName() const { return !tmpName_.empty(); }
    // Starts writing what was written out to the disk, without waiting.
    void StartWriteback();
    // Flushes what was written to the disk; 0 or the errno value.
    int Sync() const;
    // Gives the file the name path unless that name exists (then EEXIST, and it can be tried
    // under another); 0 or the errno value. Once named it is closed.
    int LinkNew(const std::string& path);
    // Gives the file the name path, replacing the file there in one step; 0 or the errno value.
    int Replace(const std::string& path);

private:
    void Close();

    int fd_ = -1;
    std::string tmpName_; // empty: the file has no name
    int slot_ = -1;       // of tmpName_ among the registered temporaries
};

// Flushes the files to the disk, each with its own Sync, from several threads at once: the
// flush of the disk's cache that ends each Sync then serves many files instead of one after
// the other. 0 or the errno value for each file, in order.
std::vector<int> SyncTogether(std::span<const TNewFile* const> files);

// Replaces the file at path (a link: its target) with data: written beside it, flushed, then
// renamed over it, so that a failure or a crash leaves the old file as it was. An existing file
// keeps its mode; one that may not be written, or is no regular file, is not replaced. 0 or
// the errno value.
int ReplaceFileContent(const std::string& path, const std::string& data);

// Named temporaries that signal handlers remove: Register returns a slot for the name, or -1
// when all are taken (the name is then not removed by them); Unregister frees the slot.
int RegisterTemporary(const std::string& name);
void UnregisterTemporary(int slot);
// Removes every registered temporary; async-signal-safe (only unlink), for signal handlers.
void RemoveRegisteredTemporaries();

} // namespace quillon
