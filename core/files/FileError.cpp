/*
 * Builds the message texts for files and folders that cannot be created or opened. The create
 * texts expand the path through FullFileName and take the cause from ErrorCause; the open text
 * quotes the path exactly as given.
 */
#include "core/files/FileError.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace quillon {

std::string FullFileName(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // Normalising is purely lexical: "/a/b/../c" becomes "/a/c" without looking at the disk or
    // following links.
    return ec ? path : full.lexically_normal().string();
}

std::string ErrorCause(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string CreateErrorText(const std::string& path, int err) {
    return "Datei \"" + FullFileName(path) + "\" kann nicht erstellt werden. " + ErrorCause(err);
}

std::string CreateFolderErrorText(const std::string& path, int err) {
    return "Ordner \"" + FullFileName(path) + "\" kann nicht erstellt werden. " + ErrorCause(err);
}

std::string OpenErrorText(const std::string& path, int error) {
    return "Datei " + path + " kann nicht geöffnet werden. " + std::strerror(error);
}

} // namespace quillon
