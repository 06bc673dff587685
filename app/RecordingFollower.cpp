#include "app/RecordingFollower.h"

#include "app/CoreText.h"
#include "core/files/FileError.h"

#include <QFileInfo>

#include <vector>

namespace quillon {

namespace {

// A short poll: new lines show within it, and an unchanged file costs one stat per poll.
constexpr int kPollMs = 250;
// What one poll reads at most while catching up with a long recording.
constexpr std::size_t kReadPerPoll = std::size_t{32} << 20;
constexpr std::size_t kReadSize = 188 * 4096;

} // namespace

TRecordingFollower::TRecordingFollower(const QString& path, std::uint16_t pid,
                                       std::uint64_t scannedSize, QObject* parent)
    : QObject(parent), path_(path), pid_(pid), scannedSize_(scannedSize) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &TRecordingFollower::Tick);
    timer_.start();
    sinceGrowth_.start();
}

TRecordingFollower::~TRecordingFollower() = default;

void TRecordingFollower::Tick() {
    try {
        if (!file_) {
            if (static_cast<std::uint64_t>(QFileInfo(path_).size()) <= scannedSize_) {
                if (sinceGrowth_.elapsed() >= kIdleMs) {
                    timer_.stop();
                    emit Ended();
                }
                return;
            }
            file_ = std::make_unique<TGrowingFile>(NativePath(path_));
            scan_ = std::make_unique<TLiveScan>(pid_ != 0 ? TLiveScan::TInput::TransportStream
                                                          : TLiveScan::TInput::Audio,
                                                pid_ != 0 ? std::optional(pid_) : std::nullopt);
        }
        std::vector<std::uint8_t> buffer(kReadSize);
        std::size_t read = 0;
        while (read < kReadPerPoll) {
            const std::size_t n = file_->Read(buffer.data(), buffer.size());
            if (n == 0) break;
            scan_->Input(buffer.data(), n);
            read += n;
        }
        if (read > 0) sinceGrowth_.start();
        // Catching up with what the scan had read: on at once, without a pause.
        timer_.start(read >= kReadPerPoll ? 0 : kPollMs);
        if (file_->Position() > scannedSize_ && read > 0) {
            grown_ = true;
            emit Grown();
        } else if (sinceGrowth_.elapsed() >= kIdleMs) {
            timer_.stop();
            scan_->Finish();
            emit Ended();
        }
    } catch (const TFileError& e) {
        timer_.stop();
        emit Failed(QString::fromUtf8(e.what()));
    }
}

} // namespace quillon
