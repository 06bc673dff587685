/*
 * Collects output in a caller's vector or, for files, in a block buffer that goes to disk when the
 * next write would not fit. The limit cuts what is stored but not what is counted. A file needs
 * Close() at the end, since the destructor does not flush.
 */
#include "tools/rdsgen/OutputSink.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon::rdsgen::detail {

namespace {
constexpr std::size_t kBufferSize = 8 << 20;
}

TOutputSink::TOutputSink(const std::string& path) : path_(path), buffer_(kBufferSize) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    // The class does its own buffering, so stdio's is turned off.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

TOutputSink::TOutputSink(std::vector<std::uint8_t>& memory) : memory_(&memory) {
    memory.clear();
}

TOutputSink::~TOutputSink() {
    if (file_) std::fclose(file_);
}

void TOutputSink::Write(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    if (offset_ < limit_) {
        // With limit 100 and offset 90, a write of 20 stores 10 bytes and moves the offset to 110.
        const std::uint64_t room = limit_ - offset_;
        const std::size_t n = room < size ? static_cast<std::size_t>(room) : size;
        if (memory_) {
            memory_->insert(memory_->end(), data, data + n);
        } else {
            // Flushing first keeps the byte order when a large block then bypasses the buffer.
            if (fill_ + n > buffer_.size()) Flush();
            if (n > buffer_.size()) {
                if (std::fwrite(data, 1, n, file_) != n)
                    throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
            } else {
                std::memcpy(buffer_.data() + fill_, data, n);
                fill_ += n;
            }
        }
    }
    offset_ += size;
}

void TOutputSink::Flush() {
    if (file_ && fill_ > 0 && std::fwrite(buffer_.data(), 1, fill_, file_) != fill_)
        throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    fill_ = 0;
}

void TOutputSink::Close() {
    if (!file_) return;
    Flush();
    const int rc = std::fclose(file_);
    // Cleared before the throw, or the destructor would close the file twice.
    file_ = nullptr;
    if (rc != 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
}

} // namespace quillon::rdsgen::detail
