#include "core/files/FileError.h"

#include <filesystem>
#include <system_error>

namespace quillon {

std::string FullFileName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

} // namespace quillon
