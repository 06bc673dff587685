#include "core/TextFileName.h"

#include "core/Cp1252.h"

#include <algorithm>

namespace quillon {

namespace {

// The first `count` characters of a UTF-8 text; a byte that begins no whole sequence counts as
// one character, so a sequence is never cut in two.
std::string FirstCharacters(const std::string& text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += std::max<std::size_t>(Utf8SequenceLength(text, at), 1);
    return text.substr(0, at);
}

} // namespace

std::string FileExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

bool IsAudioStreamFile(const std::string& path) {
    const std::string ext = FileExtension(path);
    return ext == ".mp2" || ext == ".aac";
}

std::string TextFileNameFor(const std::string& path) {
    const std::string ext = FileExtension(path);
    if (ext == ".ts" || IsAudioStreamFile(path))
        return FirstCharacters(path.substr(0, path.size() - ext.size()), 240) + ".rds.txt";
    if (ext == ".txt" && path.find(".rds.txt") != std::string::npos) return path;
    return {};
}

} // namespace quillon
