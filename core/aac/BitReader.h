// Reading of a bit stream, most significant bit first, that never touches a byte outside the
// block it was given: bits past the end read as zeros and mark the reader as overrun.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillon {

class TBitReader {
public:
    TBitReader(const std::uint8_t* data, std::size_t bytes) : data_(data), bytes_(bytes) {}

    // The next n bits (n <= 32) without consuming them.
    std::uint32_t Peek(int n) const {
        const std::size_t byte = pos_ >> 3;
        std::uint64_t window;
        if (byte + 8 <= bytes_) {
            std::memcpy(&window, data_ + byte, 8);
            if constexpr (std::endian::native == std::endian::little)
                window = __builtin_bswap64(window);
        } else {
            window = 0;
            for (std::size_t i = 0; i < 8; ++i)
                window = (window << 8) | (byte + i < bytes_ ? data_[byte + i] : 0u);
        }
        window <<= pos_ & 7;
        return n == 0 ? 0 : static_cast<std::uint32_t>(window >> (64 - n));
    }
    void Skip(std::size_t n) { pos_ += n; }
    std::uint32_t Read(int n) {
        const std::uint32_t v = Peek(n);
        pos_ += static_cast<std::size_t>(n);
        return v;
    }
    bool ReadBit() { return Read(1) != 0; }
    // Moves to the next byte boundary, counted from the start of the block.
    void AlignToByte() { pos_ = (pos_ + 7) & ~std::size_t{7}; }

    std::size_t Position() const { return pos_; }
    std::size_t SizeInBits() const { return bytes_ * 8; }
    // True once anything past the end has been consumed.
    bool Overrun() const { return pos_ > bytes_ * 8; }
    std::size_t BitsLeft() const { return Overrun() ? 0 : bytes_ * 8 - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t bytes_;
    std::size_t pos_ = 0;
};

} // namespace quillon
