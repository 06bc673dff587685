// Building blocks for files that appear whole or not at all: a temporary file beside the
// target, written completely, then renamed into place.
#pragma once

#include <cstddef>
#include <string>

namespace quillon {

// The system's description of an errno value.
std::string ErrorCause(int err);

// "Datei "<full path>" kann nicht erstellt werden. <cause>" (FullFileName).
std::string CreateErrorText(const std::string& path, int err);

// Writes all size bytes; false with errno set on failure.
bool WriteAll(int fd, const void* data, std::size_t size);

// The folder part of path with its final slash; empty for a bare file name.
std::string FolderPrefix(const std::string& path);

// Creates a new temporary file in the folder of path, readable as a freshly created file would
// be (the process umask applies); returns its descriptor and name, or -1 with errno set.
int CreateTemporary(const std::string& path, std::string& tmpName);

// Makes a rename in the folder of path durable; failures are ignored, the file is in place.
void SyncFolderOf(const std::string& path);

} // namespace quillon
