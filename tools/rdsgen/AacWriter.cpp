// .aac recordings: ADTS frames of AAC whose raw data blocks carry the RDS bytes in a DSE.
#include "tools/rdsgen/AacFrames.h"
#include "tools/rdsgen/FaultPlan.h"
#include "tools/rdsgen/OutputSink.h"
#include "tools/rdsgen/RdsScheduler.h"

namespace quillon::rdsgen {
namespace {

// Common to the file and the memory variant, which differ just in the sink. Each pass of the loop
// takes the RDS bytes due, builds one frame, writes it and records where it ended.
TResult GenerateAac(detail::TOutputSink& sink, const TProgram& original, const TLength& length,
                    const TFaults& faults) {
    using namespace detail;
    // A copy, so that the codec is set before the scheduler gets to see the program.
    TProgram program = original;
    program.Audio.Codec = TCodec::Aac;
    const TAacCycle& cycle = AacCycle(program.Audio);
    const TAacCycle* quiet = program.Silences.empty() ? nullptr : &AacQuietCycle(program.Audio);
    const int rate = program.Audio.SampleRate;
    const TFaultPlan plan(faults);
    TRdsScheduler scheduler(program);
    std::vector<TFrameRecord> frames;

    // Set before the garbage is written, so that the garbage counts toward the limit as well.
    if (faults.TruncateAt >= 0) sink.Limit(static_cast<std::uint64_t>(faults.TruncateAt));
    const std::vector<std::uint8_t> junk = plan.Garbage();
    sink.Write(junk.data(), junk.size());

    // Stands in when RDS is off; AacBlock leaves out the DSE for an empty vector.
    const std::vector<std::uint8_t> none;
    for (std::int64_t i = 0;; ++i) {
        const std::int64_t startMs = AacFrameStartMs(i, rate);
        // A minimum size takes precedence over the duration. At 48 kHz a length of 1000 ms gives
        // 47 frames: frame 46 starts at 981 ms and frame 47 at 1002 ms.
        const bool done =
            length.MinBytes > 0 ? sink.Offset() >= length.MinBytes : startMs >= length.DurationMs;
        if (done || sink.Full()) break;
        const bool damaged = plan.Damaged(i);
        const std::vector<std::uint8_t>& rds =
            program.Audio.Rds ? scheduler.TakeBytes(i, startMs, false) : none;
        const std::vector<std::uint8_t> frame =
            AdtsFrame(cycle, AacBlock(AacCycleAt(cycle, quiet, program, startMs), program.Audio, i,
                                      rds, damaged));
        // Placed between building and writing the frame, since the cut at half its length needs
        // both its size and its starting offset.
        if (i == faults.TruncateMidFrame.Frame) sink.Limit(sink.Offset() + frame.size() / 2);
        sink.Write(frame.data(), frame.size());
        // Offset() is read after the write and therefore gives the end of this frame.
        frames.push_back(
            {sink.Offset(), 0, static_cast<std::uint8_t>(damaged ? kFrameDamaged : 0)});
    }

    TResult result;
    result.Bytes = sink.Size();
    result.Programs.emplace_back();
    result.Messages = std::move(scheduler.Sent());
    FinishMessages(result.Messages, frames, result.Bytes, 0, result.Programs.back(), rate);
    return result;
}

} // namespace

TResult WriteAac(const std::string& path, const TProgram& program, const TLength& length,
                 const TFaults& faults) {
    detail::TOutputSink sink(path);
    TResult result = GenerateAac(sink, program, length, faults);
    sink.Close();
    return result;
}

TResult MakeAac(const TProgram& program, const TLength& length, const TFaults& faults) {
    std::vector<std::uint8_t> data;
    detail::TOutputSink sink(data);
    TResult result = GenerateAac(sink, program, length, faults);
    // The sink writes into data, so it is closed before the bytes are moved into the result.
    sink.Close();
    result.Data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
