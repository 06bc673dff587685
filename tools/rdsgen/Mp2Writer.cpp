// .mp2 recordings: the audio elementary stream, frame after frame.
#include "tools/rdsgen/AudioCycle.h"
#include "tools/rdsgen/FaultPlan.h"
#include "tools/rdsgen/OutputSink.h"
#include "tools/rdsgen/RdsScheduler.h"

#include <cstring>

namespace quillon::rdsgen {
namespace {

// Builds the recording in one loop: copy a cycle frame, let the scheduler fill its tail, apply the
// faults, write it and note where it ended. FinishMessages then turns these notes into times and
// statuses. The file and memory variants differ in the sink they pass in.
TResult GenerateMp2(detail::TOutputSink& sink, const TProgram& program, const TLength& length,
                    const TFaults& faults) {
    using namespace detail;
    const TAudioCycle& cycle = AudioCycle(program.Audio);
    const TAudioCycle* quiet = program.Silences.empty() ? nullptr : &QuietCycle(program.Audio);
    const TFaultPlan plan(faults);
    TRdsScheduler scheduler(program);
    std::vector<TFrameRecord> frames;

    if (faults.TruncateAt >= 0) sink.Limit(static_cast<std::uint64_t>(faults.TruncateAt));
    const std::vector<std::uint8_t> junk = plan.Garbage();
    sink.Write(junk.data(), junk.size());

    // A working copy is needed because the cycle is shared and its frames get new tails. The
    // longest MPEG-1 Layer II frame, 384 kbit/s at 32 kHz, has 1728 bytes and fits.
    std::vector<std::uint8_t> frame(4096);
    std::int64_t playMs = 0; // nominal start of the next frame
    for (std::int64_t i = 0;; ++i) {
        // Tested before each frame, so the last one may overshoot: 100 ms of 24 ms frames gives
        // five frames, 120 ms.
        const bool done =
            length.MinBytes > 0 ? sink.Offset() >= length.MinBytes : playMs >= length.DurationMs;
        if (done || sink.Full()) break;
        const std::size_t c = static_cast<std::size_t>(i) % cycle.Size();
        const std::size_t size = cycle.Lengths[c];
        std::memcpy(frame.data(), CycleFrame(cycle, quiet, program, c, playMs), size);
        const bool corrupt = plan.Corrupt(i);
        if (program.Audio.Rds) scheduler.FillFrame(i, playMs, frame.data(), size, corrupt);
        if (corrupt) frame[2] |= 0xF0; // bit-rate index 15 is forbidden
        // The limit must be set before the write. A 576-byte frame is cut after 288 bytes, yet
        // Offset() advances by 576, so its recorded end lies past the file size and FinishMessages
        // treats it as not arrived.
        if (i == faults.TruncateMidFrame.Frame) sink.Limit(sink.Offset() + size / 2);
        sink.Write(frame.data(), size);
        frames.push_back({sink.Offset(), cycle.Durations[c],
                          static_cast<std::uint8_t>(corrupt ? kFrameCorrupt : 0)});
        playMs += cycle.Durations[c];
    }

    TResult result;
    result.Bytes = sink.Size();
    result.Programs.emplace_back();
    result.Messages = std::move(scheduler.Sent());
    FinishMessages(result.Messages, frames, result.Bytes, 0, result.Programs.back());
    return result;
}

} // namespace

TResult WriteMp2(const std::string& path, const TProgram& program, const TLength& length,
                 const TFaults& faults) {
    detail::TOutputSink sink(path);
    TResult result = GenerateMp2(sink, program, length, faults);
    // Closing here reports write errors, which the destructor would not.
    sink.Close();
    return result;
}

TResult MakeMp2(const TProgram& program, const TLength& length, const TFaults& faults) {
    std::vector<std::uint8_t> data;
    detail::TOutputSink sink(data);
    TResult result = GenerateMp2(sink, program, length, faults);
    sink.Close();
    result.Data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
