// Running a shell command in tests: its standard output and exit status.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace quillon::test {

inline std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        output.append(buf.data(), n);
    status = pclose(pipe);
    return output;
}

inline bool HaveFfmpeg() {
    int status = 0;
    RunCommand("ffmpeg -version >/dev/null 2>&1", status);
    return status == 0;
}

} // namespace quillon::test
