// Buffered output of a recording to a file or to memory, with an optional size limit for
// truncated recordings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace quillon::rdsgen::detail {

class TOutputSink {
public:
    explicit TOutputSink(const std::string& path);
    explicit TOutputSink(std::vector<std::uint8_t>& memory);
    ~TOutputSink();
    TOutputSink(const TOutputSink&) = delete;
    TOutputSink& operator=(const TOutputSink&) = delete;

    // Bytes past the limit are dropped; Offset() still counts them.
    void Write(const std::uint8_t* data, std::size_t size);
    std::uint64_t Offset() const { return offset_; }
    void Limit(std::uint64_t bytes) { limit_ = bytes < limit_ ? bytes : limit_; }
    bool Full() const { return offset_ >= limit_; }
    std::uint64_t Size() const { return offset_ < limit_ ? offset_ : limit_; }
    void Close(); // flushes; throws std::runtime_error on I/O errors

private:
    void Flush();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<std::uint8_t>* memory_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace quillon::rdsgen::detail
