#include "core/scan/Scan.h"

#include "core/aac/AdtsLatm.h"
#include "core/audio/AudioFramer.h"
#include "core/audio/MpegAudioHeader.h"
#include "core/files/FileError.h"
#include "core/files/FileReader.h"
#include "core/ts/PesDemux.h"

#include <algorithm>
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
        : Progress(progress), Total(total) {}
    void At(std::uint64_t done) {
        if (!Progress) return;
        const int percent = Total == 0 ? 100 : static_cast<int>(done * 100 / Total);
        if (percent != Last) {
            Last = percent;
            Progress(percent);
        }
    }

private:
    const TProgress& Progress;
    std::uint64_t Total;
    int Last = -1;
};

// Feeds the file to the parser block by block; `feed` consumes one block.
template <typename Feed>
std::int64_t ScanFile(const std::string& path, std::uint16_t pid, bool wholePackets,
                      TRecordList& records, const TProgress& progress, TRecordingStamp* stamp,
                      Feed feed) {
    records.clear();
    TFileReader reader(path);
    if (stamp) *stamp = reader.Stamp();
    TRDSParser parser;
    parser.OnRadioText = [&records](TRDSParser& p) { HandleRadioText(records, p); };
    parser.OnRTPlus = [&records](TRDSParser& p) { HandleRTPlus(records, p); };
    parser.Pid = pid;

    const std::uint64_t size =
        wholePackets ? reader.Size() - reader.Size() % kPacketSize : reader.Size();
    const auto buffer = std::make_unique<std::uint8_t[]>(kBlockSize);
    TProgressReporter reporter(progress, size);
    std::uint64_t position = 0;
    reporter.At(0);
    while (position < size) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - position));
        reader.ReadExactly(buffer.get(), n);
        feed(parser, buffer.get(), n);
        position += n;
        reporter.At(position);
    }
    reporter.At(size);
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
                               const TProgress& progress, TRecordingStamp* stamp) {
    return ScanFile(path, TRDSParser::ElementaryStreamPid, false, records, progress, stamp,
                    [](TRDSParser& parser, const std::uint8_t* data, std::size_t n) {
                        parser.InputAudio(data, n);
                    });
}

std::int64_t ScanTransportStreamFile(const std::string& path, std::uint16_t pid,
                                     TRecordList& records, const TProgress& progress,
                                     TRecordingStamp* stamp) {
    return ScanFile(path, pid, true, records, progress, stamp,
                    [](TRDSParser& parser, const std::uint8_t* data, std::size_t n) {
                        parser.InputTSPackets(data, n / kPacketSize);
                    });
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
    } catch (const FileError&) {
        return std::nullopt;
    }
}

} // namespace quillon
