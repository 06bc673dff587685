// Loads an arbitrary file as a saved list, saves the lines again and checks they read back.
#include "core/files/FileError.h"
#include "core/files/TextFile.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz-textfile-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    const std::string path = dir + "/x.rds.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::vector<std::string> lines = quillon::LoadTextFile(path);
    bool plain = true; // a line holding a lone CR cannot survive a save as its own line
    for (const std::string& line : lines)
        if (line.find('\r') != std::string::npos || line.find('\n') != std::string::npos)
            plain = false;
    if (!plain) return 0;
    ::unlink(path.c_str());
    quillon::SaveTextFile(path, lines);
    if (!lines.empty() && quillon::LoadTextFile(path) != lines) std::abort();
    return 0;
}
