/*
 * Runs CutTitles on a thread and keeps the outcome in members for the receiver of Finished. Start
 * holds the frames in frames_, because the options carry just a bare pointer to them.
 */
#include "app/CutJob.h"

#include <utility>

namespace quillon {

std::function<void(int percent)> TCutJob::ProgressProbe;

TCutJob::~TCutJob() {
    Cancel();
    if (thread_.joinable()) thread_.join();
}

void TCutJob::Start(std::string recording, TTitleList titles, TCutOptions options,
                    std::shared_ptr<const TScanFrames> frames) {
    frames_ = std::move(frames);
    options.Frames = frames_.get();
    thread_ = std::thread([this, recording = std::move(recording), titles = std::move(titles),
                           options = std::move(options)] { Run(recording, titles, options); });
}

void TCutJob::Run(const std::string& recording, const TTitleList& titles, TCutOptions options) {
    options.Cancel = &cancelled_;
    try {
        // Signals to the window's objects are queued: they arrive in its thread.
        CutTitles(recording, titles, options, report_, [this](int percent) {
            emit Progress(percent);
            if (ProgressProbe) ProgressProbe(percent);
        });
    } catch (...) {
        // An exception leaving the thread's function would end the program, so it is kept for
        // Error(); Finished is emitted in this case too.
        error_ = std::current_exception();
    }
    emit Finished();
}

} // namespace quillon
