#include "app/LevelJob.h"

#include <utility>

namespace quillon {

std::function<void(int percent, const std::atomic<bool>& cancelled)> TLevelJob::ProgressProbe;

TLevelJob::~TLevelJob() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
}

void TLevelJob::Start(std::string recording, std::uint16_t pid) {
    thread_ = std::thread([this, recording = std::move(recording), pid] {
        try {
            // Signals to the window's objects are queued: they arrive in its thread.
            ok_ = ScanFrames(
                recording, pid, *frames_,
                [this](int percent) {
                    emit Progress(percent);
                    if (ProgressProbe) ProgressProbe(percent, cancelled_);
                },
                &cancelled_);
        } catch (const std::exception&) {
            // A recording that cannot be read has no pictures of its loudness; the cut says
            // why when it reads the recording itself.
            ok_ = false;
        }
        emit Finished();
    });
}

} // namespace quillon
