// A file could not be read or written. what() is the German message shown to the user; it is
// UTF-8, since it quotes a native file name and the system's description of the cause.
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

} // namespace quillon
