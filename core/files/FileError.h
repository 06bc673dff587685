// A file could not be read or written, and the German texts that say so. what() is the message
// shown to the user; it is UTF-8, since it quotes a native file name and the system's
// description of the cause.
#pragma once

#include <stdexcept>
#include <string>

namespace quillon {

struct TFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A recording could not be read to its end: it ended early or a read failed. The text names no
// file; whoever reads several files adds which.
struct TStreamReadError : TFileError {
    TStreamReadError() : TFileError("Stream-Lesefehler") {}
};

// The expanded name a message gives for a file: absolute, without "." and ".." steps; the name
// as given when the current folder cannot be found.
std::string FullFileName(const std::string& path);

// The system's description of an errno value.
std::string ErrorCause(int err);

// "Datei "<full path>" kann nicht erstellt werden. <cause>" (FullFileName).
std::string CreateErrorText(const std::string& path, int err);
// "Ordner "<full path>" kann nicht erstellt werden. <cause>".
std::string CreateFolderErrorText(const std::string& path, int err);

// "Datei %s kann nicht geöffnet werden. %s" for a path and an errno value.
std::string OpenErrorText(const std::string& path, int error);

} // namespace quillon
