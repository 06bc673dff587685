// .aac recordings: ADTS frames of AAC whose raw data blocks carry the RDS bytes in a DSE.
#include "tools/rdsgen/AacFrames.h"
#include "tools/rdsgen/FaultPlan.h"
#include "tools/rdsgen/OutputSink.h"
#include "tools/rdsgen/RdsScheduler.h"

namespace quillon::rdsgen {
namespace {

Result generateAac(detail::OutputSink& sink, const Program& original, const Length& length,
                   const Faults& faults) {
    using namespace detail;
    Program program = original;
    program.audio.codec = Codec::Aac;
    const AacCycle& cycle = aacCycle(program.audio);
    const AacCycle* quiet = program.silences.empty() ? nullptr : &aacQuietCycle(program.audio);
    const int rate = program.audio.sampleRate;
    const FaultPlan plan(faults);
    RdsScheduler scheduler(program);
    std::vector<FrameRecord> frames;

    if (faults.truncateAt >= 0) sink.limit(static_cast<std::uint64_t>(faults.truncateAt));
    const std::vector<std::uint8_t> junk = plan.garbage();
    sink.write(junk.data(), junk.size());

    const std::vector<std::uint8_t> none;
    for (std::int64_t i = 0;; ++i) {
        const std::int64_t startMs = aacFrameStartMs(i, rate);
        const bool done =
            length.minBytes > 0 ? sink.offset() >= length.minBytes : startMs >= length.durationMs;
        if (done || sink.full()) break;
        const bool damaged = plan.damaged(i);
        const std::vector<std::uint8_t>& rds =
            program.audio.rds ? scheduler.takeBytes(i, startMs, false) : none;
        const std::vector<std::uint8_t> frame =
            adtsFrame(cycle, aacBlock(aacCycleAt(cycle, quiet, program, startMs), program.audio, i,
                                      rds, damaged));
        if (i == faults.truncateMidFrame.frame) sink.limit(sink.offset() + frame.size() / 2);
        sink.write(frame.data(), frame.size());
        frames.push_back(
            {sink.offset(), 0, static_cast<std::uint8_t>(damaged ? kFrameDamaged : 0)});
    }

    Result result;
    result.bytes = sink.size();
    result.programs.emplace_back();
    result.messages = std::move(scheduler.sent());
    finishMessages(result.messages, frames, result.bytes, 0, result.programs.back(), rate);
    return result;
}

} // namespace

Result writeAac(const std::string& path, const Program& program, const Length& length,
                const Faults& faults) {
    detail::OutputSink sink(path);
    Result result = generateAac(sink, program, length, faults);
    sink.close();
    return result;
}

Result makeAac(const Program& program, const Length& length, const Faults& faults) {
    std::vector<std::uint8_t> data;
    detail::OutputSink sink(data);
    Result result = generateAac(sink, program, length, faults);
    sink.close();
    result.data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
