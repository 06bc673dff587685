#include "core/TitleCut.h"

#include "core/AdtsLatm.h"
#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FileReader.h"
#include "core/FrameLoudness.h"
#include "core/RDSParser.h"
#include "core/TextFileName.h"
#include "core/TitleTag.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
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
constexpr std::size_t kMaxStemBytes = 200;
constexpr std::size_t kBufferSize = std::size_t{256} << 10;
// Copies of frames that lie in the recording in one piece are joined up to this size.
constexpr std::uint64_t kMaxRange = std::uint64_t{8} << 20;

// One frame as the walk delivers it. Offset is where its bytes lie in the recording, or -1
// when they do not lie there in one piece (transport streams, a frame across two reads);
// then Data holds them.
struct TFrame {
    const std::uint8_t* Data = nullptr;
    std::uint32_t Length = 0;
    std::int64_t Offset = -1;
    std::int64_t Start = 0; // play time at its start
    bool Adts = false;      // an AAC frame, read while Data was valid
};

// ADTS frames (AAC) go into .aac files, MPEG audio frames into .mp2 files.
bool IsAdtsFrame(const TFrame& f) {
    TAdtsHeader header;
    return f.Length >= 7 && ReadAdtsHeader(f.Data, header);
}

double FrameEnergy(const TFrame& f) {
    const auto length = static_cast<int>(f.Length);
    return f.Adts ? AacFrameEnergy(f.Data, length) : Layer2FrameEnergy(f.Data, length);
}

// Walks the audio frames of a recording as the scan walks them.
template <typename OnFrame>
void WalkFrames(const std::string& path, bool ts, std::uint16_t pid, const TProgress& progress,
                OnFrame onFrame) {
    TFileReader reader(path);
    TRDSParser parser;
    parser.Pid = ts ? pid : TRDSParser::ElementaryStreamPid;
    parser.FramesOnly = true; // the scan has read the RDS already
    const auto buffer = std::make_unique<std::uint8_t[]>(kBlockSize);
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.get());
    std::uint64_t position = 0;
    std::size_t filled = 0;
    parser.OnFrame = [&](const std::uint8_t* f, int length, std::int64_t start) {
        TFrame frame{f, static_cast<std::uint32_t>(length), -1, start};
        frame.Adts = IsAdtsFrame(frame);
        const auto at = reinterpret_cast<std::uintptr_t>(f);
        if (!ts && at >= base && at + static_cast<std::uintptr_t>(length) <= base + filled)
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
        filled = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - position));
        reader.ReadExactly(buffer.get(), filled);
        if (ts)
            parser.InputTSPackets(buffer.get(), filled / kPacketSize);
        else
            parser.InputAudio(buffer.get(), filled);
        position += filled;
        report(position);
    }
    report(size);
}

// One title's file while it is written: a temporary file in the target folder that gets the
// tag and the frames, renamed under a free name when complete, removed when abandoned.
class TTitleFile {
public:
    TTitleFile(std::string stemPath, std::string tag, int sourceFd)
        : StemPath(std::move(stemPath)), Tag(std::move(tag)), SourceFd(sourceFd) {}
    ~TTitleFile() {
        if (Fd >= 0) {
            ::close(Fd);
            ::unlink(TmpName.c_str());
        }
    }
    TTitleFile(const TTitleFile&) = delete;
    TTitleFile& operator=(const TTitleFile&) = delete;

    void Append(const TFrame& f) {
        if (Fd < 0) Open(f.Adts ? ".aac" : ".mp2");
        if (f.Offset >= 0) {
            if (RangeLength > 0 &&
                RangeOffset + static_cast<std::int64_t>(RangeLength) == f.Offset &&
                RangeLength < kMaxRange) {
                RangeLength += f.Length;
                return;
            }
            FlushRange();
            FlushBuffer();
            RangeOffset = f.Offset;
            RangeLength = f.Length;
            return;
        }
        FlushRange();
        if (Buffer.size() + f.Length > kBufferSize) FlushBuffer();
        Buffer.insert(Buffer.end(), f.Data, f.Data + f.Length);
    }

    bool Empty() const { return Fd < 0; }

    const std::string& Stem() const { return StemPath; }

    // Puts the file in place under the first free name from suffix n on (1: none, 2: " (2)"
    // ...) and returns its path; n becomes the next suffix to try for this name.
    std::string Finish(int& n) {
        FlushRange();
        FlushBuffer();
        const int fd = Fd;
        Fd = -1;
        int err = ::close(fd) == 0 ? 0 : errno;
        for (n = std::max(n, 1); err == 0; ++n) {
            const std::string path =
                StemPath + (n > 1 ? " (" + std::to_string(n) + ")" : "") + Extension;
            err = RenameNew(path);
            if (err == 0) {
                ++n;
                return path;
            }
            if (err == EEXIST && n < 99999) err = 0;
        }
        ::unlink(TmpName.c_str());
        Fail(err);
    }

private:
    std::string DisplayPath() const { return StemPath + Extension; }

    [[noreturn]] void Fail(int err) { throw FileError(CreateErrorText(DisplayPath(), err)); }

    void Open(const char* extension) {
        Extension = extension;
        Fd = CreateTemporary(DisplayPath(), TmpName);
        if (Fd < 0) Fail(errno);
        if (!WriteAll(Fd, Tag.data(), Tag.size())) Fail(errno);
    }

    void FlushBuffer() {
        if (Buffer.empty()) return;
        if (!WriteAll(Fd, Buffer.data(), Buffer.size())) Fail(errno);
        Buffer.clear();
    }

    // Copies the range inside the kernel; by reading and writing where it cannot.
    void FlushRange() {
        if (RangeLength == 0) return;
        off_t offset = RangeOffset;
        std::size_t left = static_cast<std::size_t>(RangeLength);
        RangeLength = 0;
        while (left > 0) {
            const ssize_t n = ::copy_file_range(SourceFd, &offset, Fd, nullptr, left, 0);
            if (n > 0) {
                left -= static_cast<std::size_t>(n);
            } else if (n == 0) {
                throw FileError("Stream-Lesefehler"); // the recording shrank
            } else if (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP) {
                CopyByReading(offset, left);
                return;
            } else if (errno != EINTR) {
                Fail(errno);
            }
        }
    }

    void CopyByReading(off_t offset, std::size_t left) {
        std::vector<std::uint8_t> chunk(std::min(left, kBufferSize));
        while (left > 0) {
            const ssize_t n = ::pread(SourceFd, chunk.data(), std::min(left, chunk.size()), offset);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw FileError("Stream-Lesefehler");
            if (!WriteAll(Fd, chunk.data(), static_cast<std::size_t>(n))) Fail(errno);
            offset += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    // Renames the temporary file to path unless path exists; 0 or the errno value.
    int RenameNew(const std::string& path) {
        if (::renameat2(AT_FDCWD, TmpName.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // File systems without an exclusive rename: a hard link fails on an existing name.
        if (::link(TmpName.c_str(), path.c_str()) == 0) {
            ::unlink(TmpName.c_str());
            return 0;
        }
        if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP)) return errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) return EEXIST;
        return ::rename(TmpName.c_str(), path.c_str()) == 0 ? 0 : errno;
    }

    std::string StemPath;
    std::string Extension; // of the first frame's format
    std::string Tag;
    int SourceFd;
    int Fd = -1;
    std::string TmpName;
    std::vector<std::uint8_t> Buffer;
    std::int64_t RangeOffset = 0;
    std::uint64_t RangeLength = 0;
};

// A cut point: a title's start or end. With the pause search it may move to a frame start
// within [Lo, Hi]; Cut is where it lies once Resolved.
struct TCutPoint {
    std::int64_t Time = 0;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int64_t Cut = 0;
    bool Resolved = false;
};

// The frames that start within a cut point's window, and their energies (-1: unknown).
struct TWindow {
    std::vector<std::int64_t> Starts;
    std::vector<double> Energies;
};

// The frame start in the middle of the quietest stretch among the window's frames, judged over
// four frames around each boundary; the point's own time when nothing is known.
std::int64_t QuietestCut(const TCutPoint& p, const TWindow& window) {
    const std::vector<std::int64_t>& starts = window.Starts;
    const std::vector<double>& energies = window.Energies;
    const std::size_t n = starts.size();
    if (n == 0) return p.Time;
    std::vector<double> level(n);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0;
        int count = 0;
        for (std::size_t k = j >= 2 ? j - 2 : 0; k <= std::min(j + 1, n - 1); ++k) {
            if (energies[k] < 0) {
                sum = std::numeric_limits<double>::infinity();
                break;
            }
            sum += energies[k];
            ++count;
        }
        level[j] = sum / count;
    }
    std::size_t best = 0;
    for (std::size_t j = 1; j < n; ++j) {
        if (level[j] < level[best] ||
            (level[j] == level[best] &&
             std::llabs(starts[j] - p.Time) < std::llabs(starts[best] - p.Time)))
            best = j;
    }
    if (level[best] == std::numeric_limits<double>::infinity()) return p.Time;
    // The stretch around it within 6 dB of the quietest level.
    const double limit = level[best] * 4 + 1e-12;
    std::size_t first = best, last = best;
    while (first > 0 && level[first - 1] <= limit) --first;
    while (last + 1 < n && level[last + 1] <= limit) ++last;
    return starts[(first + last + 1) / 2];
}

// Frames that wait for a cut point, in order; the bytes of those that do not lie in the
// recording in one piece are kept with them.
class TWaitingFrames {
public:
    bool Empty() const { return Head == Frames.size(); }
    void Push(const TFrame& f) {
        Frames.push_back({f, Bytes.size()});
        if (f.Offset < 0) Bytes.insert(Bytes.end(), f.Data, f.Data + f.Length);
    }
    // The first frame; valid until the next Push or Pop. A frame that lies in the recording in
    // one piece has no bytes: the read buffer it pointed into has been reused since.
    TFrame Front() const {
        TFrame f = Frames[Head].Frame;
        f.Data = f.Offset < 0 ? Bytes.data() + Frames[Head].BytesAt : nullptr;
        return f;
    }
    void Pop() {
        if (++Head < Frames.size() / 2 + 64) return;
        // Drop what has gone, once it is at least half.
        const std::size_t dropBytes = Head < Frames.size() ? Frames[Head].BytesAt : Bytes.size();
        Frames.erase(Frames.begin(), Frames.begin() + static_cast<std::ptrdiff_t>(Head));
        Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(dropBytes));
        for (TEntry& e : Frames) e.BytesAt -= dropBytes;
        Head = 0;
    }

private:
    struct TEntry {
        TFrame Frame;
        std::size_t BytesAt;
    };
    std::vector<TEntry> Frames;
    std::vector<std::uint8_t> Bytes;
    std::size_t Head = 0;
};

// Hands each frame to the titles it belongs to. With the pause search, frames that lie in the
// window of a cut point not yet resolved wait until the window has been seen whole.
class TCutter {
public:
    TCutter(const std::string& path, const std::string& folder, const TTitleList& titles,
            std::int64_t adjustMs, int sourceFd, std::vector<std::string>& written)
        : Written(written) {
        const std::string recordingName = fs::path(path).filename().string();
        std::vector<std::int64_t> times;
        for (const TTitle& t : titles) {
            if (t.End <= t.Start) continue;
            Titles.push_back(&t);
            times.push_back(t.Start);
            times.push_back(t.End);
        }
        std::stable_sort(Titles.begin(), Titles.end(),
                         [](const TTitle* a, const TTitle* b) { return a->Start < b->Start; });
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());

        // Each point's window stops halfway to its neighbours, so cuts keep their order.
        const std::int64_t w = std::max<std::int64_t>(adjustMs, 0);
        Points.resize(times.size());
        for (std::size_t k = 0; k < times.size(); ++k) {
            TCutPoint& p = Points[k];
            p.Time = p.Cut = times[k];
            p.Lo = times[k] - w;
            p.Hi = times[k] + w;
            if (k > 0) p.Lo = std::max(p.Lo, (times[k - 1] + times[k]) / 2 + 1);
            if (k + 1 < times.size()) p.Hi = std::min(p.Hi, (times[k] + times[k + 1]) / 2);
            p.Resolved = w == 0;
        }
        NextPoint = w == 0 ? Points.size() : 0;

        for (const TTitle* t : Titles) {
            StartPoint.push_back(PointOf(times, t->Start));
            EndPoint.push_back(PointOf(times, t->End));
            Files.push_back(
                std::make_unique<TTitleFile>((fs::path(folder) / TitleFileStem(*t, path)).string(),
                                             RenderTitleTag(*t, recordingName), sourceFd));
        }
    }

    void Frame(const TFrame& f) {
        while (NextPoint < Points.size() && f.Start > Points[NextPoint].Hi) {
            Resolve(Points[NextPoint++]);
            DispatchWaiting();
        }
        if (NextPoint == Points.size() || f.Start < Points[NextPoint].Lo) {
            Dispatch(f); // nothing waits: frames arrive in order
            return;
        }
        Window.Starts.push_back(f.Start);
        Window.Energies.push_back(FrameEnergy(f));
        Waiting.Push(f);
    }

    void End() {
        while (NextPoint < Points.size()) Resolve(Points[NextPoint++]);
        DispatchWaiting();
        for (const std::size_t i : Active) Finish(i);
        Active.clear();
    }

private:
    static std::size_t PointOf(const std::vector<std::int64_t>& times, std::int64_t t) {
        return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) -
                                        times.begin());
    }

    void Resolve(TCutPoint& p) {
        p.Cut = QuietestCut(p, Window);
        p.Resolved = true;
        Window.Starts.clear();
        Window.Energies.clear();
    }

    void DispatchWaiting() {
        while (!Waiting.Empty()) {
            const TFrame f = Waiting.Front();
            if (NextPoint < Points.size() && f.Start >= Points[NextPoint].Lo) break;
            Dispatch(f);
            Waiting.Pop();
        }
    }

    // A point whose window reaches t has been resolved; one that has not lies after t.
    bool Reached(std::size_t point, std::int64_t t) const {
        return Points[point].Resolved && Points[point].Cut <= t;
    }

    void Dispatch(const TFrame& f) {
        while (NextTitle < Titles.size() && Reached(StartPoint[NextTitle], f.Start))
            Active.push_back(NextTitle++);
        for (auto it = Active.begin(); it != Active.end();) {
            if (Reached(EndPoint[*it], f.Start)) {
                Finish(*it);
                it = Active.erase(it);
            } else {
                Files[*it]->Append(f);
                ++it;
            }
        }
    }

    void Finish(std::size_t i) {
        // A recording that plays the same song many times names its files without trying
        // every taken name again.
        if (!Files[i]->Empty()) Written.push_back(Files[i]->Finish(NextSuffix[Files[i]->Stem()]));
        Files[i].reset();
    }

    std::vector<std::string>& Written;
    std::vector<const TTitle*> Titles; // by start
    std::vector<std::size_t> StartPoint, EndPoint;
    std::vector<std::unique_ptr<TTitleFile>> Files;
    std::vector<TCutPoint> Points; // by time
    std::size_t NextPoint = 0;     // the first point not resolved
    std::size_t NextTitle = 0;     // the first title not started
    std::vector<std::size_t> Active;
    TWindow Window; // of the first point not resolved
    TWaitingFrames Waiting;
    std::map<std::string, int> NextSuffix;
};

// Replaces what a file name cannot or should not hold, and cuts it on a character boundary.
std::string SafeFileName(std::string name) {
    for (char& ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '/' || c < 0x20 || c == 0x7F) ch = '_';
    }
    if (!name.empty() && name.front() == '.') name.front() = '_';
    if (name.size() > kMaxStemBytes) {
        std::size_t end = kMaxStemBytes;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
        name.resize(end);
    }
    return name;
}

} // namespace

std::string TitleFileStem(const TTitle& title, const std::string& recordingPath) {
    std::string name = TitleName(title);
    if (name.empty()) {
        std::string time = TitleTimeText(title.Start).substr(0, 8);
        std::replace(time.begin(), time.end(), ':', '-');
        name = fs::path(recordingPath).stem().string() + " " + time;
    }
    return SafeFileName(std::move(name));
}

void CutTitles(const std::string& path, const TTitleList& titles, const TCutOptions& options,
               std::vector<std::string>& written, const TProgress& progress) {
    const bool ts = FileExtension(path) == ".ts";
    // The frames of an MPEG audio file are copied straight from it.
    const int sourceFd = ts ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (!ts && sourceFd < 0) throw FileError(OpenErrorText(path, errno));
    struct TCloser {
        int Fd;
        ~TCloser() {
            if (Fd >= 0) ::close(Fd);
        }
    } closer{sourceFd};

    const std::string folder =
        options.Folder.empty() ? fs::path(path).parent_path().string() : options.Folder;
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) throw FileError(CreateErrorText(folder, ec.value()));

    TCutter cutter(path, folder, titles, options.AdjustMs, sourceFd, written);
    WalkFrames(path, ts, options.Pid, progress, [&cutter](const TFrame& f) { cutter.Frame(f); });
    cutter.End();
}

} // namespace quillon
