#include "core/TextFileName.h"

namespace quillon {

std::string FileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string TextFileNameFor(const std::string& path) {
    const std::string ext = FileExtension(path);
    if (ext == ".ts" || ext == ".mp2")
        return path.substr(0, path.size() - ext.size()).substr(0, 240) + ".rds.txt";
    if (ext == ".txt" && path.find(".rds.txt") != std::string::npos) return path;
    return {};
}

} // namespace quillon
