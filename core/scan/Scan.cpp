#include "core/scan/Scan.h"

#include "core/aac/AdtsLatm.h"
#include "core/audio/AudioFramer.h"
#include "core/audio/MpegAudioHeader.h"
#include "core/files/FileError.h"
#include "core/files/FileReader.h"
#include "core/ts/PesDemux.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace quillon {

namespace {

// Blocks of whole transport stream packets: few reads, and small enough to stay in the cache.
constexpr std::size_t kPacketSize = 188;
constexpr std::size_t kBlockSize = kPacketSize * 4096;

class TProgressReporter {
public:
    TProgressReporter(const TProgress& progress, std::uint64_t total)
        : progress_(progress), total_(total) {}
    void At(std::uint64_t done) {
        if (!progress_) return;
        const int percent = total_ == 0 ? 100 : static_cast<int>(done * 100 / total_);
        if (percent != last_) {
            last_ = percent;
            progress_(percent);
        }
    }

private:
    const TProgress& progress_;
    std::uint64_t total_;
    int last_ = -1;
};

// Fills a TScanFrames from the parser's frames: each frame's loudness and, for an audio file,
// where it lies in the block being read (or, for a frame that began in the block before,
// behind the frame before it, when the bytes of this block confirm it).
class TFrameRecorder {
public:
    TFrameRecorder(TScanFrames& frames, bool audioFile, std::uint64_t size)
        : frames_(frames), audioFile_(audioFile) {
        const bool loudness = frames_.Loudness;
        frames_ = {};
        frames_.Loudness = loudness;
        // About 400 bytes a frame: a few reallocations at most.
        frames_.Levels.Reserve(static_cast<std::size_t>(size / 400));
        if (audioFile) frames_.Places.Reserve(static_cast<std::size_t>(size / 400));
    }
    void Block(const std::uint8_t* data, std::size_t n, std::uint64_t position) {
        data_ = data;
        filled_ = n;
        position_ = position;
    }
    // A frame of a framer that measures loudness.
    void Frame(const TAudioFrame& f) {
        frames_.Places.Adts = f.Format != TAudioFormat::Mpeg;
        frames_.Levels.Add(f.StartMs, f.Energy);
        if (audioFile_)
            frames_.Places.Add(OffsetOf(f.Data, f.Length), static_cast<std::uint32_t>(f.Length));
    }
    void End(std::int64_t durationMs) {
        frames_.Levels.SetEndMs(durationMs);
        // The reserve was a guess from the file's size.
        frames_.Levels.Trim();
        frames_.Places.Trim();
        if (!audioFile_) frames_.Places.Forget();
    }

private:
    std::int64_t OffsetOf(const std::uint8_t* f, std::size_t length) {
        std::int64_t offset = -1;
        const auto position = static_cast<std::int64_t>(position_);
        if (f >= data_ && f + length <= data_ + filled_) {
            offset = position + (f - data_);
        } else if (next_ >= 0 && next_ < position) {
            // A frame across two blocks: its tail opens this one.
            const auto inBlock = static_cast<std::size_t>(next_ - position) + length;
            if (inBlock < length && inBlock <= filled_ &&
                std::memcmp(f + (length - inBlock), data_, inBlock) == 0)
                offset = next_;
        } else if (next_ >= position) {
            // A copy that the parser walked after finding the frames' start: the frame lies in
            // this block a little after the frame before it.
            const auto from = static_cast<std::size_t>(next_ - position);
            const std::size_t to = std::min(filled_, from + kSyncReach + length);
            if (from < to) {
                const void* at = ::memmem(data_ + from, to - from, f, length);
                if (at) offset = position + (static_cast<const std::uint8_t*>(at) - data_);
            }
        }
        next_ = offset < 0 ? -1 : offset + static_cast<std::int64_t>(length);
        return offset;
    }

    // How far behind the frame before a frame found by a search may start.
    static constexpr std::size_t kSyncReach = 4096;

    TScanFrames& frames_;
    bool audioFile_;
    const std::uint8_t* data_ = nullptr;
    std::size_t filled_ = 0;
    std::uint64_t position_ = 0;
    std::int64_t next_ = 0; // where the frame after the last one would start
};

// Feeds the file to the parser block by block; `feed` consumes one block.
template <typename Feed>
std::int64_t ScanFile(const std::string& path, std::uint16_t pid, bool wholePackets,
                      TRecordList& records, const TProgress& progress, TRecordingStamp* stamp,
                      TScanFrames* frames, Feed feed) {
    records.clear();
    TFileReader reader(path);
    if (stamp) *stamp = reader.Stamp();
    TRDSParser parser;
    parser.OnRadioText = [&records](TRDSParser& p) { HandleRadioText(records, p); };
    parser.OnRTPlus = [&records](TRDSParser& p) { HandleRTPlus(records, p); };
    parser.Pid = pid;

    const std::uint64_t size =
        wholePackets ? reader.Size() - reader.Size() % kPacketSize : reader.Size();
    std::optional<TFrameRecorder> recorder;
    if (frames) {
        recorder.emplace(*frames, !wholePackets, size);
        parser.MeasureLoudness = frames->Loudness;
        parser.OnAudioFrame = [&recorder](const TAudioFrame& f) { recorder->Frame(f); };
    }
    const auto buffer = std::make_unique<std::uint8_t[]>(kBlockSize);
    TProgressReporter reporter(progress, size);
    std::uint64_t position = 0;
    reporter.At(0);
    while (position < size) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - position));
        reader.ReadExactly(buffer.get(), n);
        if (recorder) recorder->Block(buffer.get(), n, position);
        feed(parser, buffer.get(), n);
        position += n;
        reporter.At(position);
    }
    reporter.At(size);
    if (recorder) recorder->End(parser.PlayTime());
    return parser.PlayTime();
}

} // namespace

void HandleRadioText(TRecordList& records, const TRDSParser& parser) {
    TrdsData& record = records.emplace_back();
    record.RadioText = parser.RadioText();
    record.PlayTime = parser.PlayTime();
}

void HandleRTPlus(TRecordList& records, const TRDSParser& parser) {
    if (records.empty()) return;
    records.back().RTPlus = parser.RTPlus();
    records.back().HasRTPlus = true;
}

std::int64_t ScanMpegAudioFile(const std::string& path, TRecordList& records,
                               const TProgress& progress, TRecordingStamp* stamp,
                               TScanFrames* frames) {
    return ScanFile(path, TRDSParser::kElementaryStreamPid, false, records, progress, stamp, frames,
                    [](TRDSParser& parser, const std::uint8_t* data, std::size_t n) {
                        parser.InputAudio(data, n);
                    });
}

std::int64_t ScanTransportStreamFile(const std::string& path, std::uint16_t pid,
                                     TRecordList& records, const TProgress& progress,
                                     TRecordingStamp* stamp, TScanFrames* frames) {
    return ScanFile(path, pid, true, records, progress, stamp, frames,
                    [](TRDSParser& parser, const std::uint8_t* data, std::size_t n) {
                        parser.InputTSPackets(data, n / kPacketSize);
                    });
}

bool ScanFrames(const std::string& path, std::uint16_t pid, TScanFrames& frames,
                const TProgress& progress, const std::atomic<bool>* cancel) {
    TFileReader reader(path);
    const bool ts = pid != 0;
    const std::uint64_t size = ts ? reader.Size() - reader.Size() % kPacketSize : reader.Size();
    // The first two stages alone: no RDS.
    TAudioFramer framer;
    TPesDemux pes(framer);
    pes.Pid = pid;
    TFrameRecorder recorder(frames, !ts, size);
    framer.MeasureLoudness = frames.Loudness;
    framer.OnFrame = [&recorder](const TAudioFrame& f) { recorder.Frame(f); };
    const auto buffer = std::make_unique<std::uint8_t[]>(kBlockSize);
    TProgressReporter reporter(progress, size);
    std::uint64_t position = 0;
    reporter.At(0);
    while (position < size) {
        if (cancel && cancel->load()) return false;
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - position));
        reader.ReadExactly(buffer.get(), n);
        recorder.Block(buffer.get(), n, position);
        if (ts)
            pes.InputPackets(buffer.get(), n / kPacketSize);
        else
            framer.Input(buffer.get(), n);
        position += n;
        reporter.At(position);
    }
    reporter.At(size);
    recorder.End(framer.PlayTimeMs());
    return true;
}

std::optional<TFrameClock> AudioFrameClock(const std::string& path, std::uint16_t pid) {
    constexpr std::size_t kHeadSize = 1 << 20;
    constexpr std::size_t kPiece = kPacketSize * 64;
    try {
        TFileReader reader(path);
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(
            kHeadSize, pid != 0 ? reader.Size() - reader.Size() % kPacketSize : reader.Size()));
        std::vector<std::uint8_t> head(size);
        reader.ReadExactly(head.data(), size);
        // The frames alone: the first two stages of the scan, no RDS.
        TAudioFramer framer;
        TPesDemux pes(framer);
        pes.Pid = pid;
        std::optional<TFrameClock> clock;
        // Every AAC frame arrives as an ADTS frame of 1024 samples; the scan counts MPEG audio
        // in whole milliseconds per frame.
        framer.OnFrame = [&clock](const TAudioFrame& frame) {
            if (clock) return;
            TAdtsHeader adts;
            if (frame.Length >= 7 && ReadAdtsHeader(frame.Data, adts))
                clock = TFrameClock{kAacFrameSamples, adts.SampleRate};
            else if (frame.Length >= 4 && MpegFrameStep(frame.Data).PlayTime > 0)
                clock = TFrameClock{MpegFrameStep(frame.Data).PlayTime, 1000};
        };
        for (std::size_t at = 0; at < size && !clock; at += kPiece) {
            const std::size_t n = std::min(kPiece, size - at);
            if (pid != 0)
                pes.InputPackets(head.data() + at, n / kPacketSize);
            else
                framer.Input(head.data() + at, n);
        }
        return clock;
    } catch (const TFileError&) {
        return std::nullopt;
    }
}

} // namespace quillon
