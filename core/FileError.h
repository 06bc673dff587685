// A file could not be read or written; the message is the German text shown to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace quillon {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace quillon
