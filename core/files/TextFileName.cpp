#include "core/files/TextFileName.h"

#include "core/text/Cp1252.h"

#include <algorithm>

namespace quillon {

namespace {

// The characters of a UTF-8 text: a byte that begins no whole sequence counts as one character,
// so a sequence is never cut in two.
std::size_t NextCharacter(const std::string& text, std::size_t at) {
    return at + std::max<std::size_t>(Utf8SequenceLength(text, at), 1);
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); at = NextCharacter(text, at)) ++n;
    return n;
}

// The first `count` characters of a text, and at most `bytes` bytes of them.
std::string FirstCharacters(const std::string& text, std::size_t count, std::size_t bytes) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) {
        const std::size_t next = NextCharacter(text, at);
        if (next > bytes) break;
        at = next;
    }
    return text.substr(0, at);
}

constexpr std::size_t kMaxPathCharacters = 240; // of the path before ".rds.txt"
constexpr std::size_t kMaxNameBytes = 255;      // of a file name on common file systems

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
    if (ext == ".ts" || IsAudioStreamFile(path)) {
        // Only the file name is cut, never the folder.
        static const std::string ending = ".rds.txt";
        const std::size_t slash = path.find_last_of('/');
        const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        const std::string folder = path.substr(0, nameAt);
        const std::string stem = path.substr(nameAt, path.size() - ext.size() - nameAt);
        const std::size_t folderCharacters = CharacterCount(folder);
        const std::size_t room = folderCharacters < kMaxPathCharacters
                                     ? kMaxPathCharacters - folderCharacters
                                     : stem.size(); // no room left: the name stays whole
        return folder + FirstCharacters(stem, room, kMaxNameBytes - ending.size()) + ending;
    }
    if (ext == ".txt" && path.find(".rds.txt") != std::string::npos) return path;
    return {};
}

} // namespace quillon
