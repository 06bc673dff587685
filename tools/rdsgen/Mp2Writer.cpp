// .mp2 recordings: the audio elementary stream, frame after frame.
#include "tools/rdsgen/AudioCycle.h"
#include "tools/rdsgen/FaultPlan.h"
#include "tools/rdsgen/OutputSink.h"
#include "tools/rdsgen/RdsScheduler.h"

#include <cstring>

namespace quillon::rdsgen {
namespace {

Result generateMp2(detail::OutputSink& sink, const Program& program, const Length& length,
                   const Faults& faults) {
    using namespace detail;
    const AudioCycle& cycle = audioCycle(program.audio);
    const AudioCycle* quiet = program.silences.empty() ? nullptr : &quietCycle(program.audio);
    const FaultPlan plan(faults);
    RdsScheduler scheduler(program);
    std::vector<FrameRecord> frames;

    if (faults.truncateAt >= 0) sink.limit(static_cast<std::uint64_t>(faults.truncateAt));
    const std::vector<std::uint8_t> junk = plan.garbage();
    sink.write(junk.data(), junk.size());

    std::vector<std::uint8_t> frame(4096);
    std::int64_t playMs = 0; // nominal start of the next frame
    for (std::int64_t i = 0;; ++i) {
        const bool done =
            length.minBytes > 0 ? sink.offset() >= length.minBytes : playMs >= length.durationMs;
        if (done || sink.full()) break;
        const std::size_t c = static_cast<std::size_t>(i) % cycle.size();
        const std::size_t size = cycle.lengths[c];
        std::memcpy(frame.data(), cycleFrame(cycle, quiet, program, c, playMs), size);
        const bool corrupt = plan.corrupt(i);
        if (program.audio.rds) scheduler.fillFrame(i, playMs, frame.data(), size, corrupt);
        if (corrupt) frame[2] |= 0xF0; // bit-rate index 15 is forbidden
        if (i == faults.truncateMidFrame.frame) sink.limit(sink.offset() + size / 2);
        sink.write(frame.data(), size);
        frames.push_back({sink.offset(), cycle.durations[c],
                          static_cast<std::uint8_t>(corrupt ? kFrameCorrupt : 0)});
        playMs += cycle.durations[c];
    }

    Result result;
    result.bytes = sink.size();
    result.programs.emplace_back();
    result.messages = std::move(scheduler.sent());
    finishMessages(result.messages, frames, result.bytes, 0, result.programs.back());
    return result;
}

} // namespace

Result writeMp2(const std::string& path, const Program& program, const Length& length,
                const Faults& faults) {
    detail::OutputSink sink(path);
    Result result = generateMp2(sink, program, length, faults);
    sink.close();
    return result;
}

Result makeMp2(const Program& program, const Length& length, const Faults& faults) {
    std::vector<std::uint8_t> data;
    detail::OutputSink sink(data);
    Result result = generateMp2(sink, program, length, faults);
    sink.close();
    result.data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
