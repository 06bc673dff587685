// Buffered output of a recording to a file or to memory, with an optional size limit for
// truncated recordings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace quillon::rdsgen::detail {

class OutputSink {
public:
    explicit OutputSink(const std::string& path);
    explicit OutputSink(std::vector<std::uint8_t>& memory);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    // Bytes past the limit are dropped; offset() still counts them.
    void write(const std::uint8_t* data, std::size_t size);
    std::uint64_t offset() const { return offset_; }
    void limit(std::uint64_t bytes) { limit_ = bytes < limit_ ? bytes : limit_; }
    bool full() const { return offset_ >= limit_; }
    std::uint64_t size() const { return offset_ < limit_ ? offset_ : limit_; }
    void close(); // flushes; throws std::runtime_error on I/O errors

private:
    void flush();

    std::FILE* file_ = nullptr;
    std::string path_;
    std::vector<std::uint8_t>* memory_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::size_t fill_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t limit_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace quillon::rdsgen::detail
