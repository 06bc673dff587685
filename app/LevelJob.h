// The loudness of a recording measured on a thread of its own, for the page "Schnitt": the
// core's ScanFrames (each frame's level and place, no RDS) with its cancellation flag, its
// progress and its end handed back to the window's thread.
#pragma once

#include "core/scan/Scan.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quillon {

class TLevelJob : public QObject {
    Q_OBJECT

public:
    TLevelJob() = default;
    // Cancels a measurement that still runs and waits for its thread.
    ~TLevelJob() override;

    TLevelJob(const TLevelJob&) = delete;
    TLevelJob& operator=(const TLevelJob&) = delete;

    // Starts measuring the recording (pid: a transport stream's audio PID, 0 for an audio
    // file); connect to the signals first. Once only.
    void Start(std::string recording, std::uint16_t pid);

    // After Finished: the frames measured; none when the recording could not be read.
    std::shared_ptr<const TScanFrames> Frames() const { return ok_ ? frames_ : nullptr; }

    // Tests: called on the job's thread after each percent has been sent, with the flag that
    // cancels the job, so that a test can hold the job at a known place. Set it while no job
    // runs.
    static std::function<void(int percent, const std::atomic<bool>& cancelled)> ProgressProbe;

signals:
    // In the window's thread, in order: the percent of the recording read, then the end.
    void Progress(int percent);
    void Finished();

private:
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<TScanFrames> frames_ = std::make_shared<TScanFrames>();
    bool ok_ = false;
    std::thread thread_;
};

} // namespace quillon
