#include "app/CutJob.h"

#include <utility>

namespace quillon {

std::function<void(int percent)> TCutJob::ProgressProbe;

TCutJob::~TCutJob() {
    Cancel();
    if (Thread.joinable()) Thread.join();
}

void TCutJob::Start(std::string recording, TTitleList titles, TCutOptions options,
                    std::shared_ptr<const TScanFrames> frames) {
    Frames = std::move(frames);
    options.Frames = Frames.get();
    Thread = std::thread([this, recording = std::move(recording), titles = std::move(titles),
                          options = std::move(options)] { Run(recording, titles, options); });
}

void TCutJob::Run(const std::string& recording, const TTitleList& titles, TCutOptions options) {
    options.Cancel = &Cancelled;
    try {
        // Signals to the window's objects are queued: they arrive in its thread.
        CutTitles(recording, titles, options, Report_, [this](int percent) {
            emit Progress(percent);
            if (ProgressProbe) ProgressProbe(percent);
        });
    } catch (...) {
        Error_ = std::current_exception();
    }
    emit Finished();
}

} // namespace quillon
