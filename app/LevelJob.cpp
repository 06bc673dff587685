#include "app/LevelJob.h"

#include <utility>

namespace quillon {

std::function<void(int percent, const std::atomic<bool>& cancelled)> TLevelJob::ProgressProbe;

TLevelJob::~TLevelJob() {
    Cancelled = true;
    if (Thread.joinable()) Thread.join();
}

void TLevelJob::Start(std::string recording, std::uint16_t pid) {
    Thread = std::thread([this, recording = std::move(recording), pid] {
        try {
            // Signals to the window's objects are queued: they arrive in its thread.
            Ok = ScanFrames(
                recording, pid, *Frames_,
                [this](int percent) {
                    emit Progress(percent);
                    if (ProgressProbe) ProgressProbe(percent, Cancelled);
                },
                &Cancelled);
        } catch (const std::exception&) {
            // A recording that cannot be read has no pictures of its loudness; the cut says
            // why when it reads the recording itself.
            Ok = false;
        }
        emit Finished();
    });
}

} // namespace quillon
