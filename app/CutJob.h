// A cut of titles on a thread of its own, so that the window stays responsive and the cut can
// be cancelled: the core's CutTitles with its cancellation flag, its progress and its outcome
// handed back to the window's thread.
#pragma once

#include "core/titles/TitleCut.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quillon {

class TCutJob : public QObject {
    Q_OBJECT

public:
    TCutJob() = default;
    // Cancels a cut that still runs and waits for its thread.
    ~TCutJob() override;

    TCutJob(const TCutJob&) = delete;
    TCutJob& operator=(const TCutJob&) = delete;

    // Starts cutting `titles` out of the recording (see CutTitles); connect to the signals
    // first. Once only. `frames`, what the scan learned of the recording's frames, is kept
    // until the cut has ended and given to it as options.Frames.
    void Start(std::string recording, TTitleList titles, TCutOptions options,
               std::shared_ptr<const TScanFrames> frames = nullptr);

    // Asks the cut to stop at the next block of the recording; the files in place stay.
    void Cancel() { cancelled_ = true; }

    // After Finished: what the cut did, and the error that stopped it (none when it ended or
    // was cancelled).
    const TCutReport& Report() const { return report_; }
    std::exception_ptr Error() const { return error_; }

    // Tests: called on the cut's thread after each percent has been sent, so that a test can
    // hold the cut at a known place. Set it while no cut runs.
    static std::function<void(int percent)> ProgressProbe;

signals:
    // In the window's thread, in order: the percent of the recording read, then the end.
    void Progress(int percent);
    void Finished();

private:
    void Run(const std::string& recording, const TTitleList& titles, TCutOptions options);

    std::atomic<bool> cancelled_{false};
    TCutReport report_;
    std::exception_ptr error_;
    std::shared_ptr<const TScanFrames> frames_;
    std::thread thread_;
};

} // namespace quillon
