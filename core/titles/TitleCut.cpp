#include "core/titles/TitleCut.h"

#include "core/aac/AdtsLatm.h"
#include "core/audio/AudioFramer.h"
#include "core/audio/FrameLoudness.h"
#include "core/files/AtomicFile.h"
#include "core/files/FileError.h"
#include "core/files/FileReader.h"
#include "core/files/TextFileName.h"
#include "core/titles/CutPoints.h"
#include "core/titles/TitleFile.h"
#include "core/ts/PesDemux.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPacketSize = 188;
constexpr std::size_t kBlockSize = kPacketSize * 4096;
// Complete files are flushed and named together, up to this many or this size at a time.
constexpr std::size_t kNameTogetherFiles = 64;
constexpr std::uint64_t kNameTogetherBytes = std::uint64_t{256} << 20;

// ADTS frames (AAC) go into .aac files, MPEG audio frames into .mp2 files.
bool IsAdtsFrame(const TFrame& f) {
    TAdtsHeader header;
    return f.Length >= 7 && ReadAdtsHeader(f.Data, header);
}

// The loudness as a level table keeps it, so that the walk's search cuts where PlanCuts does.
double FrameEnergy(const TFrame& f) {
    const auto length = static_cast<int>(f.Length);
    return TLevelTable::RoundEnergy(f.Adts ? AacFrameEnergy(f.Data, length)
                                           : Layer2FrameEnergy(f.Data, length));
}

// A recording that shrank, or changed without growing, since its scan is refused: the titles
// would not be what the scan found.
void CheckUnchangedSinceScan(const std::string& path, const TRecordingStamp& scanned,
                             const TRecordingStamp& now) {
    if (now.Size < scanned.Size)
        throw TFileError("Datei " + path + " ist seit dem Einlesen kürzer geworden (" +
                         std::to_string(now.Size) + " statt " + std::to_string(scanned.Size) +
                         " Bytes); bitte neu einlesen.");
    if (now.Size == scanned.Size && now.ChangedNs != scanned.ChangedNs)
        throw TFileError("Datei " + path +
                         " wurde seit dem Einlesen geändert; bitte neu einlesen.");
}

// The cut was cancelled (TCutOptions::Cancel).
struct TCancelled {};

// Walks the audio frames of a recording as the scan walks them; throws TCancelled when `cancel`
// turns true.
template <typename OnFrame>
void WalkFrames(TFileReader& reader, bool ts, std::uint16_t pid, const TProgress& progress,
                const std::atomic<bool>* cancel, OnFrame onFrame) {
    // The frames alone: the first two stages of the scan, which has read the RDS already.
    TAudioFramer framer;
    TPesDemux pes(framer);
    pes.Pid = pid;
    const auto buffer = std::make_unique<std::uint8_t[]>(kBlockSize);
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.get());
    std::uint64_t position = 0;
    std::size_t filled = 0;
    framer.OnFrame = [&](const TAudioFrame& f) {
        TFrame frame{f.Data, static_cast<std::uint32_t>(f.Length), -1, f.StartMs};
        frame.Adts = IsAdtsFrame(frame);
        const auto at = reinterpret_cast<std::uintptr_t>(f.Data);
        if (!ts && at >= base && at + static_cast<std::uintptr_t>(f.Length) <= base + filled)
            frame.Offset = static_cast<std::int64_t>(position + (at - base));
        onFrame(frame);
    };

    const std::uint64_t size = ts ? reader.Size() - reader.Size() % kPacketSize : reader.Size();
    int reported = -1;
    auto report = [&](std::uint64_t done) {
        const int percent = size == 0 ? 100 : static_cast<int>(done * 100 / size);
        if (progress && percent != reported) progress(percent);
        reported = percent;
    };
    report(0);
    while (position < size) {
        if (cancel && cancel->load()) throw TCancelled{};
        filled = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - position));
        reader.ReadExactly(buffer.get(), filled);
        if (ts)
            pes.InputPackets(buffer.get(), filled / kPacketSize);
        else
            framer.Input(buffer.get(), filled);
        position += filled;
        report(position);
    }
    report(size);
}

// Hands on the frames of an audio file where its scan found them, without reading them; throws
// TCancelled when `cancel` turns true.
template <typename OnFrame>
void CopyFrames(const TScanFrames& frames, const TProgress& progress,
                const std::atomic<bool>* cancel, OnFrame onFrame) {
    const TFramePlaces& places = frames.Places;
    const std::size_t n = places.Size();
    int reported = -1;
    for (std::size_t i = 0; i <= n; ++i) {
        if (i % 4096 == 0 || i == n) {
            if (cancel && cancel->load()) throw TCancelled{};
            const int percent = n == 0 ? 100 : static_cast<int>(i * 100 / n);
            if (progress && percent != reported) progress(percent);
            reported = percent;
        }
        if (i == n) break;
        onFrame(TFrame{nullptr, places.Length(i), places.Offset(i), frames.Levels.StartMs(i),
                       places.Adts});
    }
}

// Frames that wait for a cut point, in order; the bytes of those that do not lie in the
// recording in one piece are kept with them.
class TWaitingFrames {
public:
    bool Empty() const { return head_ == frames_.size(); }
    void Push(const TFrame& f) {
        frames_.push_back({f, bytes_.size()});
        if (f.Offset < 0) bytes_.insert(bytes_.end(), f.Data, f.Data + f.Length);
    }
    // The first frame; valid until the next Push or Pop. A frame that lies in the recording in
    // one piece has no bytes: the read buffer it pointed into has been reused since.
    TFrame Front() const {
        TFrame f = frames_[head_].Frame;
        f.Data = f.Offset < 0 ? bytes_.data() + frames_[head_].BytesAt : nullptr;
        return f;
    }
    void Pop() {
        if (++head_ < frames_.size() / 2 + 64) return;
        // Drop what has gone, once it is at least half.
        const std::size_t dropBytes =
            head_ < frames_.size() ? frames_[head_].BytesAt : bytes_.size();
        frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(head_));
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(dropBytes));
        for (TEntry& e : frames_) e.BytesAt -= dropBytes;
        head_ = 0;
    }

private:
    struct TEntry {
        TFrame Frame;
        std::size_t BytesAt;
    };
    std::vector<TEntry> frames_;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

// Hands each frame to the titles it belongs to. With the pause search, frames that lie in the
// window of a cut point not yet resolved wait until the window has been seen whole.
class TCutter {
public:
    // levels: the recording's level table, whose PlanCuts give the cuts; without it, the search
    // measures the frames as they come.
    TCutter(const std::string& path, const std::string& folder, const TTitleList& titles,
            std::int64_t adjustMs, const TLevelTable* levels, int sourceFd, TCutReport& report)
        : report_(report) {
        const std::string recordingName = fs::path(path).filename().string();
        for (const TTitle& t : titles) {
            if (t.End > t.Start) titles_.push_back(&t);
        }
        std::stable_sort(titles_.begin(), titles_.end(),
                         [](const TTitle* a, const TTitle* b) { return a->Start < b->Start; });
        if (levels || adjustMs <= 0) {
            points_ = PlanCuts(titles, adjustMs, levels ? *levels : TLevelTable{});
            nextPoint_ = points_.size();
        } else {
            points_ = MakeCutPoints(titles, adjustMs);
        }

        for (const TTitle* t : titles_) {
            startPoint_.push_back(PointOf(t->Start));
            endPoint_.push_back(PointOf(t->End));
            files_.push_back(std::make_unique<TTitleFile>(
                *t, (fs::path(folder) / TitleFileStem(*t, path)).string(), recordingName,
                sourceFd));
        }
    }

    void Frame(const TFrame& f) {
        lastStart_ = f.Start;
        // The frames of the windows being searched, and the one after them.
        if (nextPoint_ < points_.size() && f.Start >= points_[nextPoint_].Lo) {
            starts_.push_back(f.Start);
            energies_.push_back(FrameEnergy(f));
        }
        while (nextPoint_ < points_.size() && f.Start > points_[nextPoint_].Hi) ResolveNext();
        if (nextPoint_ == points_.size() || f.Start < points_[nextPoint_].Lo) {
            Dispatch(f); // nothing waits: frames arrive in order
            return;
        }
        waiting_.Push(f);
    }

    void End() {
        // Points after the last frame's start lie at the recording's end.
        KeepRecordingEnd(std::span(points_).subspan(nextPoint_), lastStart_ + 1);
        while (nextPoint_ < points_.size()) ResolveNext();
        for (const std::size_t i : active_) Finish(i);
        active_.clear();
        NameCompleted();
    }

    // Flushes the complete files that wait and names them, those being flushed first.
    void NameCompleted() {
        NameFlushed();
        StartFlushing();
        NameFlushed();
    }

private:
    std::size_t PointOf(std::int64_t t) const {
        return static_cast<std::size_t>(
            std::lower_bound(points_.begin(), points_.end(), t,
                             [](const TCutPoint& p, std::int64_t time) { return p.Time < time; }) -
            points_.begin());
    }

    // Resolves the first point not resolved, forgets the frames that no later window holds,
    // and hands on the frames that wait no longer.
    void ResolveNext() {
        ResolveCutPoint(points_, nextPoint_++, starts_, energies_);
        const std::int64_t lo = nextPoint_ < points_.size()
                                    ? points_[nextPoint_].Lo
                                    : std::numeric_limits<std::int64_t>::max();
        const auto keep = std::lower_bound(starts_.begin(), starts_.end(), lo) - starts_.begin();
        starts_.erase(starts_.begin(), starts_.begin() + keep);
        energies_.erase(energies_.begin(), energies_.begin() + keep);
        DispatchWaiting();
    }

    void DispatchWaiting() {
        while (!waiting_.Empty()) {
            const TFrame f = waiting_.Front();
            if (nextPoint_ < points_.size() && f.Start >= points_[nextPoint_].Lo) break;
            Dispatch(f);
            waiting_.Pop();
        }
    }

    // A point whose window reaches t has been resolved; one that has not lies after t.
    bool Reached(std::size_t point, std::int64_t t) const {
        return points_[point].Resolved && points_[point].Cut <= t;
    }

    void Dispatch(const TFrame& f) {
        while (nextTitle_ < titles_.size() && Reached(startPoint_[nextTitle_], f.Start))
            active_.push_back(nextTitle_++);
        for (auto it = active_.begin(); it != active_.end();) {
            if (Reached(endPoint_[*it], f.Start)) {
                Finish(*it);
                it = active_.erase(it);
            } else {
                files_[*it]->Append(f);
                ++it;
            }
        }
    }

    // A complete file waits to be named with others, so that they reach the disk together.
    void Finish(std::size_t i) {
        files_[i]->Complete();
        completedBytes_ += files_[i]->Size();
        completed_.push_back(std::move(files_[i]));
        if (completed_.size() >= kNameTogetherFiles || completedBytes_ >= kNameTogetherBytes) {
            // The group before is named, and this one flushed while the cut goes on.
            NameFlushed();
            StartFlushing();
        }
    }

    // Starts flushing the complete files that wait, in the background where it can.
    void StartFlushing() {
        flushing_ = std::move(completed_);
        completed_.clear();
        completedBytes_ = 0;
        std::vector<const TNewFile*> unnamed;
        for (const std::unique_ptr<TTitleFile>& file : flushing_)
            if (file->Unnamed()) unnamed.push_back(file->Unnamed());
        const auto sync = [unnamed = std::move(unnamed)] { return SyncTogether(unnamed); };
        try {
            syncErrors_ = std::async(std::launch::async, sync);
        } catch (const std::system_error&) {
            syncErrors_ = std::async(std::launch::deferred, sync); // no thread: when named
        }
    }

    // Waits until the files being flushed are on the disk and names them. A failure that stops
    // the cut leaves the others to the next call.
    void NameFlushed() {
        if (syncErrors_.valid()) {
            const std::vector<int> errors = syncErrors_.get();
            flushingErrors_.assign(flushing_.size(), 0);
            for (std::size_t i = 0, k = 0; i < flushing_.size(); ++i)
                if (flushing_[i]->Unnamed()) flushingErrors_[i] = errors[k++];
        }
        while (flushingNamed_ < flushing_.size()) {
            const std::size_t i = flushingNamed_++; // done, even when naming it throws
            TTitleFile& file = *flushing_[i];
            // A recording that plays the same song many times names its files without trying
            // every taken name again.
            const std::string written = file.Name(nextSuffix_[file.Stem()], flushingErrors_[i]);
            if (!written.empty()) report_.Written.push_back(written);
            if (!file.Error().empty()) report_.Failures.push_back({file.Title(), file.Error()});
        }
        flushing_.clear();
        flushingNamed_ = 0;
    }

    TCutReport& report_;
    std::vector<const TTitle*> titles_; // by start
    std::vector<std::size_t> startPoint_, endPoint_;
    std::vector<std::unique_ptr<TTitleFile>> files_;
    std::vector<TCutPoint> points_; // by time
    std::size_t nextPoint_ = 0;     // the first point not resolved
    std::size_t nextTitle_ = 0;     // the first title not started
    std::vector<std::size_t> active_;
    // The start times and loudness of the frames from the first unresolved point's window on.
    std::vector<std::int64_t> starts_;
    std::vector<double> energies_;
    std::int64_t lastStart_ = -1;
    TWaitingFrames waiting_;
    std::map<std::string, int> nextSuffix_;
    std::vector<std::unique_ptr<TTitleFile>> completed_; // not yet named, in the order they ended
    std::uint64_t completedBytes_ = 0;
    // The group before, being flushed: its files, and the result of each one's flush.
    std::vector<std::unique_ptr<TTitleFile>> flushing_;
    std::future<std::vector<int>> syncErrors_; // ends before the files it flushes close
    std::vector<int> flushingErrors_;
    std::size_t flushingNamed_ = 0; // the files before it have been named or reported
};

} // namespace

void CutTitles(const std::string& path, const TTitleList& titles, const TCutOptions& options,
               TCutReport& report, const TProgress& progress) {
    const bool ts = FileExtension(path) == ".ts";
    TFileReader reader(path);
    if (options.Scanned) CheckUnchangedSinceScan(path, *options.Scanned, reader.Stamp());

    const std::string folder =
        options.Folder.empty() ? fs::path(path).parent_path().string() : options.Folder;
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw TFileError(CreateFolderErrorText(folder, ec.value()));
    // The names given are made durable together at the end; each file was flushed before.
    struct TFolderSync {
        const std::string& Folder;
        ~TFolderSync() { SyncFolderOf((fs::path(Folder) / "x").string()); }
    } folderSync{folder};

    // The frames of an MPEG audio file are copied straight from it.
    const TScanFrames* frames = options.Frames;
    TCutter cutter(path, folder, titles, options.AdjustMs, frames ? &frames->Levels : nullptr,
                   ts ? -1 : reader.Fd(), report);
    try {
        if (!ts && frames && frames->Places.Complete() &&
            frames->Places.Size() == frames->Levels.Size())
            CopyFrames(*frames, progress, options.Cancel,
                       [&cutter](const TFrame& f) { cutter.Frame(f); });
        else
            WalkFrames(reader, ts, options.Pid, progress, options.Cancel,
                       [&cutter](const TFrame& f) { cutter.Frame(f); });
        cutter.End();
    } catch (const TCancelled&) {
        report.Cancelled = true;
        cutter.NameCompleted();
    } catch (const TFileError&) {
        // The titles complete before the failure are kept where they can be.
        try {
            cutter.NameCompleted();
        } catch (const TFileError&) {
        }
        throw;
    }
}

} // namespace quillon
