#include "core/rds/UecpAssembler.h"

#include <algorithm>

namespace quillon {

void TUecpAssembler::Input(const TAncillaryData& data) {
    if (data.Format == TAudioFormat::Mpeg) {
        InputMpegEnd(data.Bytes, static_cast<int>(data.Length));
        return;
    }
    const auto count = static_cast<int>(data.Length);
    Assemble(count, count, [&data](int k) { return data.Bytes[k]; });
    // A block that could not be walked lost its bytes: the UECP frame they were part of is gone.
    if (!data.Walked) length_ = 0;
}

void TUecpAssembler::InputMpegEnd(const std::uint8_t* f, int length) {
    if (f[length - 1] != 0xFD) return;
    // The RDS bytes lie backwards before the count byte.
    const int end = std::max(length - 2 - f[length - 2], 0);
    Assemble(length - 2 - end, length - 2, [f, length](int k) { return f[length - 3 - k]; });
}

template <typename TByteAt> void TUecpAssembler::Assemble(int count, int escapeLimit, TByteAt at) {
    int k = 0;
    while (k < count) {
        const std::uint8_t c = at(k++);
        if (c == 0xFE) {
            frame_[0] = 0xFE;
            length_ = 1;
            continue;
        }
        if (length_ == 0) continue;
        if (length_ == kMaxFrameSize) {
            length_ = 0; // overlong frame
            continue;
        }
        if (c == 0xFD && k < escapeLimit && at(k) <= 2) {
            // Byte stuffing: FD 00/01/02 stand for the data bytes FD/FE/FF.
            frame_[length_++] = static_cast<std::uint8_t>(0xFD + at(k++));
            continue;
        }
        frame_[length_++] = c;
        if (c == 0xFF) {
            if (OnUecpFrame) OnUecpFrame(frame_, length_);
            length_ = 0;
        }
    }
}

} // namespace quillon
