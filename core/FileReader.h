// Sequential reading of a recording in large blocks, with the user-facing error texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quillon {

class TFileReader {
public:
    // Opens for reading; throws FileError "Datei %s kann nicht geöffnet werden. %s".
    explicit TFileReader(const std::string& path);
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // Size of the file when it was opened.
    std::uint64_t Size() const { return Size_; }
    // Reads exactly count bytes; throws FileError "Stream-Lesefehler" when the file ends
    // early or a read fails.
    void ReadExactly(std::uint8_t* buffer, std::size_t count);

private:
    int Fd = -1;
    std::uint64_t Size_ = 0;
};

// "Datei %s kann nicht geöffnet werden. %s" for a path and an errno value.
std::string OpenErrorText(const std::string& path, int error);

} // namespace quillon
