// Playback into a file instead of a sound device: mpv's audio output "pcm" writes every sample
// the player sends, as fast as it decodes, into audiodump.wav in the current folder. Tests
// measure from it how much sound a player sent.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace quillon::test {

class TPcmOutput {
public:
    // Players made from now on write into a fresh folder of their own.
    TPcmOutput() {
        const char* output = std::getenv("QUILLON_AUDIO_OUTPUT");
        SavedOutput = output != nullptr ? output : "";
        SavedFolder = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-pcm-XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) Folder = pattern;
        std::filesystem::current_path(Folder);
        ::setenv("QUILLON_AUDIO_OUTPUT", "pcm", 1);
    }
    ~TPcmOutput() {
        ::setenv("QUILLON_AUDIO_OUTPUT", SavedOutput.c_str(), 1);
        std::filesystem::current_path(SavedFolder);
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    TPcmOutput(const TPcmOutput&) = delete;
    TPcmOutput& operator=(const TPcmOutput&) = delete;

    // The seconds of sound written so far by players that have ended; -1 without a dump.
    double Seconds() const {
        std::ifstream in(Folder / "audiodump.wav", std::ios::binary);
        const std::string wav{std::istreambuf_iterator<char>(in), {}};
        const std::size_t format = wav.find("fmt ");
        const std::size_t data = wav.find("data");
        if (format == std::string::npos || data == std::string::npos || wav.size() < data + 8)
            return -1.0;
        // The header's sizes are written when the player ends; the bytes behind it count.
        const std::uint32_t bytesPerSecond = Le32(wav, format + 16);
        if (bytesPerSecond == 0) return -1.0;
        return static_cast<double>(wav.size() - (data + 8)) / bytesPerSecond;
    }

private:
    static std::uint32_t Le32(const std::string& bytes, std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    }

    std::filesystem::path Folder;
    std::filesystem::path SavedFolder;
    std::string SavedOutput;
};

} // namespace quillon::test
