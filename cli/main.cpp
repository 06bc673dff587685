// quillon-scan: scans recordings for RadioText and prints or saves the text list, or finds and
// cuts their titles.
#include "cli/Follow.h"
#include "cli/RecordOutput.h"
#include "cli/TitleOutput.h"
#include "core/files/AtomicFile.h"
#include "core/files/FileError.h"
#include "core/files/StopSignals.h"
#include "core/files/TextFile.h"
#include "core/files/TextFileName.h"
#include "core/scan/Scan.h"
#include "core/settings/Settings.h"
#include "core/text/Cp1252.h"
#include "core/text/RTPlusTable.h"
#include "core/text/TextList.h"
#include "core/titles/TitleCut.h"
#include "core/ts/AudioPids.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillon;
using TJson = nlohmann::json;

namespace {

constexpr const char* kUsage = R"(Usage: quillon-scan [OPTIONS] FILE...
       quillon-scan [OPTIONS] --follow FILE
       quillon-scan [OPTIONS] -
Scans .mp2, .aac and .ts recordings for RDS RadioText and prints the text list.

  (default)          print each recording's text list as the window builds it,
                     with the saved options
  --raw              one line per RadioText message received: no entry filter,
                     no automatic filter
  --pid N            audio PID of a .ts (default: the first audio PID found)
  --list-pids        print each .ts file's audio PIDs with their names, then exit
  --rtplus A[,B]     print the RT+ table for the content types A and B
                     (names as in the window: ItemTitle, ItemArtist, ...)
  --titles           print each recording's titles (the songs that RT+ names):
                     start, end, artist - title
  --cut DIR          cut every title of each recording into DIR (created if
                     missing) as "Artist - Title.mp2" (AAC: .aac) and print
                     each file's path
  --adjust W         with --cut: move each cut to the quietest place within W
                     seconds, so that it falls into the pause between two songs
                     (default 10, at most 60; 0 cuts exactly at the RT+ times);
                     with --titles: print the times that --cut --adjust W cuts at
  --format F         text (default), tsv or TJson; with --titles also cue
  --save             write x.rds.txt beside each recording instead of printing
  --settings FILE    read options and filter list from FILE instead of the usual
                     Quillon.ini
  --follow           follow the one FILE while it is being recorded: print each
                     line once it can no longer change, cut each title once it
                     has ended (json: one object per line)
  -                  as FILE: read the recording from standard input (a
                     transport stream, MPEG audio, ADTS or LOAS), as --follow
  --idle S           with --follow or -: end after S seconds without new data
  -j N               scan N files at a time
  -q, --quiet        no progress on stderr
  -h, --help         show this help
  --version          show the version
)";

enum class TFormat { Text, Tsv, Json, Cue };
enum class TMode { List, Raw, ListPids, RTPlus, Titles, Cut };

struct TCommand {
    TMode Mode = TMode::List;
    TFormat Format = TFormat::Text;
    std::optional<std::uint16_t> Pid;
    std::optional<TRTPlusType> Type1, Type2;
    bool Save = false;
    bool Quiet = false;
    int Jobs = 1;
    std::string SettingsFile;
    std::string CutFolder;
    std::int64_t AdjustMs = kDefaultAdjustMs;
    bool AdjustGiven = false; // --adjust: --titles prints the cut times
    std::vector<std::string> Files;
    bool Follow = false; // --follow or "-": the one file as it grows
    std::optional<std::int64_t> IdleMs;
};

struct TUsageError {
    std::string Message;
};

// ---- Ending early

// Set by the first SIGINT, SIGTERM or SIGHUP, or when standard output fails: scans and cuts stop
// at their next step. After a signal the program ends by it; a second one ends it at once.
// Either way the named temporaries go first (a cut's other files have no name until they are
// complete).
std::atomic<bool> gStop{false};
volatile std::sig_atomic_t gSignal = 0;

// A scan or its output stopped by gStop.
struct TStopped {};

extern "C" void OnStopSignal(int signal) {
    RemoveRegisteredTemporaries();
    if (gSignal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    gSignal = signal;
    gStop.store(true);
}

// After a stop: ends the program by the signal, as if it had not been caught.
void EndBySignal() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int signal = gSignal;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    std::_Exit(128 + signal);
}

// The end of one file's run: what goes to stderr after its output, and whether it failed.
struct TFileResult {
    std::string Err;
    bool Failed = false;
    bool Cue = false; // its titles go into the CUE sheet, which numbers tracks across files
    TTitleList Titles;
};

// Standard output in the order of the command line. The file in turn is printed while it is
// produced; the output of later files waits in memory until their turn.
class TOrderedOutput {
public:
    explicit TOrderedOutput(std::size_t files) : slots_(files) {}

    // Worker side. Write throws TStopped once the output has failed.
    void Write(std::size_t file, std::string chunk) {
        const std::lock_guard lock(mutex_);
        if (stop_) throw TStopped{};
        slots_[file].Chunks.push_back(std::move(chunk));
        ready_.notify_all();
    }
    void Finish(std::size_t file, TFileResult result) {
        const std::lock_guard lock(mutex_);
        slots_[file].Result = std::move(result);
        slots_[file].Done = true;
        ready_.notify_all();
    }
    bool Failed() const { return stop_; }

    // Main side: the next chunks of the file in turn, or its result once all are taken.
    std::optional<TFileResult> Take(std::size_t file, std::vector<std::string>& chunks) {
        std::unique_lock lock(mutex_);
        TSlot& slot = slots_[file];
        ready_.wait(lock, [&] { return slot.Done || !slot.Chunks.empty(); });
        if (!slot.Chunks.empty()) {
            chunks.swap(slot.Chunks);
            slot.Chunks.clear();
            return std::nullopt;
        }
        return std::move(slot.Result);
    }
    // Main side, once writing has failed: the workers' output goes nowhere from now on.
    void Fail() {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }

private:
    struct TSlot {
        std::vector<std::string> Chunks;
        bool Done = false;
        TFileResult Result;
    };
    std::vector<TSlot> slots_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::atomic<bool> stop_{false};
};

// One file's standard output: gathered into chunks of a useful size for the ordered output.
class TFileOutput {
public:
    TFileOutput(TOrderedOutput& output, std::size_t file) : output_(output), file_(file) {}
    TFileOutput& operator+=(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= kChunkSize) Flush();
        return *this;
    }
    void Flush() {
        if (!buffer_.empty()) output_.Write(file_, std::move(buffer_));
        buffer_.clear();
    }

private:
    static constexpr std::size_t kChunkSize = 1 << 16;
    TOrderedOutput& output_;
    std::size_t file_;
    std::string buffer_;
};

// Writes to standard output; false with errno set when the text did not get there whole.
bool WriteOut(std::string_view text) {
    return WriteAll(STDOUT_FILENO, text.data(), text.size());
}

// Ends the program after standard output failed. A reader that has gone (a closed pipe) ends
// it quietly, as SIGPIPE ends other tools; any other failure is an error.
[[noreturn]] void OutputFailed(int err) {
    if (err == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
        std::_Exit(128 + SIGPIPE); // only when SIGPIPE is blocked
    }
    std::fprintf(stderr, "quillon-scan: write error on standard output: %s\n", std::strerror(err));
    std::exit(1);
}

// Prints a text of its own (help, version) and ends.
[[noreturn]] void PrintAndExit(std::string_view text) {
    if (!WriteOut(text)) OutputFailed(errno);
    std::exit(0);
}

int ParseNumber(const std::string& text, const char* option) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value < 0 || value > 65535)
        throw TUsageError{std::string("invalid number for ") + option + ": " + text};
    return static_cast<int>(value);
}

TRTPlusType ParseType(const std::string& name) {
    TRTPlusType t;
    if (!RTPlusTypeFromName(name, t)) throw TUsageError{"unknown RT+ content type: " + name};
    return t;
}

// Seconds, with a fraction if wanted, as milliseconds.
std::int64_t ParseSeconds(const std::string& text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0) || value > 3600)
        throw TUsageError{std::string("invalid seconds for ") + option + ": " + text};
    return std::llround(value * 1000);
}

// The combinations that following a recording, or reading standard input, cannot take.
void CheckFollow(const TCommand& cmd, bool listPids, bool standardInput) {
    if (cmd.Files.size() != 1)
        throw TUsageError{standardInput ? "- (standard input) must be the only file"
                                        : "--follow takes one file"};
    if (listPids) throw TUsageError{"--list-pids cannot follow a recording"};
    if (cmd.Format == TFormat::Cue) throw TUsageError{"--format cue needs finished recordings"};
    if (cmd.AdjustGiven && cmd.CutFolder.empty())
        throw TUsageError{"--titles --adjust needs finished recordings"};
    if (standardInput && cmd.Save) throw TUsageError{"--save needs a file name, not -"};
    if (standardInput && !cmd.CutFolder.empty())
        throw TUsageError{"--cut needs a file name, not -: it reads the recording again"};
}

TCommand ParseArguments(int argc, char** argv) {
    TCommand cmd;
    bool raw = false, listPids = false, rtplus = false, titles = false, filesOnly = false;
    bool follow = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) throw TUsageError{std::string("missing value for ") + option};
            return argv[++i];
        };
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            cmd.Files.push_back(arg);
        } else if (arg == "--") {
            filesOnly = true;
        } else if (arg == "-h" || arg == "--help") {
            PrintAndExit(kUsage);
        } else if (arg == "--version") {
            PrintAndExit("quillon-scan " QUILLON_VERSION "\n");
        } else if (arg == "--raw") {
            raw = true;
        } else if (arg == "--list-pids") {
            listPids = true;
        } else if (arg == "--titles") {
            titles = true;
        } else if (arg == "--cut") {
            cmd.CutFolder = value("--cut");
            if (cmd.CutFolder.empty()) throw TUsageError{"--cut needs a folder"};
        } else if (arg == "--adjust") {
            cmd.AdjustMs = ParseSeconds(value("--adjust"), "--adjust");
            cmd.AdjustGiven = true;
        } else if (arg == "--follow") {
            follow = true;
        } else if (arg == "--idle") {
            cmd.IdleMs = ParseSeconds(value("--idle"), "--idle");
        } else if (arg == "--save") {
            cmd.Save = true;
        } else if (arg == "-q" || arg == "--quiet") {
            cmd.Quiet = true;
        } else if (arg == "--pid") {
            cmd.Pid = static_cast<std::uint16_t>(ParseNumber(value("--pid"), "--pid"));
        } else if (arg == "-j") {
            cmd.Jobs = std::max(1, ParseNumber(value("-j"), "-j"));
        } else if (arg == "--settings") {
            cmd.SettingsFile = value("--settings");
        } else if (arg == "--format") {
            const std::string f = value("--format");
            if (f == "text")
                cmd.Format = TFormat::Text;
            else if (f == "tsv")
                cmd.Format = TFormat::Tsv;
            else if (f == "json")
                cmd.Format = TFormat::Json;
            else if (f == "cue")
                cmd.Format = TFormat::Cue;
            else
                throw TUsageError{"unknown format: " + f};
        } else if (arg == "--rtplus") {
            const std::string types = value("--rtplus");
            const std::size_t comma = types.find(',');
            cmd.Type1 = ParseType(types.substr(0, comma));
            if (comma != std::string::npos) cmd.Type2 = ParseType(types.substr(comma + 1));
            rtplus = true;
        } else {
            throw TUsageError{"unknown option: " + arg};
        }
    }
    const bool cut = !cmd.CutFolder.empty();
    if (raw + listPids + rtplus + titles + cut > 1)
        throw TUsageError{"--raw, --list-pids, --rtplus, --titles and --cut exclude each other"};
    if (cmd.Save && (raw || listPids || rtplus || titles || cut))
        throw TUsageError{"--save writes the text list; it cannot be combined with --raw, "
                          "--list-pids, --rtplus, --titles or --cut"};
    if (cmd.AdjustGiven && !cut && !titles)
        throw TUsageError{"--adjust applies to --cut and --titles only"};
    if (cmd.Format == TFormat::Cue && !titles) throw TUsageError{"--format cue needs --titles"};
    if (cmd.Files.empty()) throw TUsageError{"no file given"};
    const bool standardInput =
        std::find(cmd.Files.begin(), cmd.Files.end(), "-") != cmd.Files.end();
    cmd.Follow = follow || standardInput;
    if (cmd.Follow) CheckFollow(cmd, listPids, standardInput);
    if (cmd.IdleMs && !cmd.Follow) throw TUsageError{"--idle applies to --follow and - only"};
    cmd.Mode = raw        ? TMode::Raw
               : listPids ? TMode::ListPids
               : rtplus   ? TMode::RTPlus
               : titles   ? TMode::Titles
               : cut      ? TMode::Cut
                          : TMode::List;
    return cmd;
}

std::string ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The file's JSON object, whose last member is the array `key` of the list's items, written
// item by item as it goes.
template <typename List, typename ToJson>
void PrintJsonList(TFileOutput& out, TJson head, const char* key, const List& list, ToJson toJson) {
    std::string text = JsonLine(head);
    text.resize(text.size() - 2); // the closing brace and the line break
    out += text + ",\"" + key + "\":[";
    bool first = true;
    for (const auto& item : list) {
        if (!first) out += ",";
        first = false;
        std::string itemText = JsonLine(toJson(item));
        itemText.pop_back();
        out += itemText;
    }
    out += "]}\n";
}

// The options the list is built with: those of --settings FILE or the usual Quillon.ini.
TOptions ListOptions(const TCommand& cmd) {
    return LoadOptions(cmd.SettingsFile.empty() ? SettingsFilePath(ExecutableDir())
                                                : cmd.SettingsFile);
}

// "257 (Radio Isartal), 258" for a message.
std::string PidNames(const TPidList& pids) {
    std::string text;
    for (const TrdsApid& e : pids) {
        if (e.Pid == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(e.Pid);
        if (!e.Name.empty()) text += " (" + Cp1252ToUtf8(e.Name) + ")";
    }
    return text;
}

class TScanner {
public:
    explicit TScanner(const TCommand& cmd) : cmd_(cmd) {
        if (cmd.Mode == TMode::List) options_ = ListOptions(cmd);
    }

    // Scans the file, its output going to `output` as file number `index`.
    void Run(std::size_t index, const std::string& path, bool showProgress,
             TOrderedOutput& output) const {
        TFileResult result;
        TFileOutput out(output, index);
        TCutReport report; // its files are printed also when the cut stops early
        try {
            Scan(path, showProgress, out, report, result);
        } catch (const TStopped&) {
        } catch (const TStreamReadError& e) {
            if (!gStop.load()) Fail(result, path + ": " + e.what());
        } catch (const std::exception& e) {
            // After a stop, what failed is what the stop cut short.
            if (!gStop.load()) Fail(result, e.what());
        }
        if (output.Failed()) return; // nobody takes the result
        // After a signal too, the files complete are printed.
        try {
            for (const std::string& w : report.Written) out += w + "\n";
            out.Flush();
        } catch (const TStopped&) {
            return;
        }
        for (const TCutFailure& f : report.Failures)
            Fail(result, path + ": title \"" + TitleName(f.Title) + "\" at " +
                             TitleTimeText(f.Title.Start) + " not cut: " + f.Message);
        output.Finish(index, std::move(result));
    }

private:
    static void Fail(TFileResult& result, const std::string& message) {
        result.Failed = true;
        result.Err += "quillon-scan: " + message + "\n";
    }

    void Scan(const std::string& path, bool showProgress, TFileOutput& out, TCutReport& report,
              TFileResult& result) const {
        const std::string ext = FileExtension(path);
        const bool ts = ext == ".ts";
        if (!ts && !IsAudioStreamFile(path))
            return Fail(result, path + ": not a recording (expected .mp2, .aac or .ts)");
        if (cmd_.Mode == TMode::ListPids) {
            if (!ts) throw TFileError(path + ": not a transport stream");
            ListPids(path, FindAudioPids(path), out);
            return;
        }
        std::optional<std::uint16_t> pid;
        if (ts) {
            pid = cmd_.Pid ? *cmd_.Pid : FindAudioPids(path).front().Pid;
            if (*pid == 0) throw TFileError(path + ": no audio PID found");
        }
        TRecordList records;
        // The scan is the first half of a cut's way.
        const bool cut = cmd_.Mode == TMode::Cut;
        const auto showAt = [&path](int percent) {
            std::fprintf(stderr, "\r%s: %3d%%", path.c_str(), percent);
            if (percent == 100) std::fputs("\r\033[K", stderr);
        };
        // The progress also ends a scan early after a stop; a cut stops by itself, keeping
        // what is complete.
        int from = 0, to = 100;
        bool cutting = false;
        const TProgress progress = [&](int percent) {
            if (gStop.load() && !cutting) throw TStopped{};
            if (showProgress) showAt(std::min(from + percent * (to - from) / 100, 99));
        };
        if (cut) to = 50;
        TRecordingStamp stamp;
        // The frames' levels and places: the cut and the cut times need no second walk.
        const bool adjustTitles = cmd_.Mode == TMode::Titles && cmd_.AdjustGiven;
        TScanFrames frames;
        frames.Loudness = adjustTitles || cmd_.AdjustMs > 0;
        TScanFrames* learn = cut || adjustTitles ? &frames : nullptr;
        const std::int64_t duration =
            ts ? ScanTransportStreamFile(path, *pid, records, progress, &stamp, learn)
               : ScanMpegAudioFile(path, records, progress, &stamp, learn);
        if (showProgress && !cut) showAt(100);
        if (ts && cmd_.Pid && duration == 0 && records.empty()) {
            // Nothing on that PID: say which ones the file has, unless it is one of them.
            const TPidList pids = FindAudioPids(path);
            if (std::none_of(pids.begin(), pids.end(),
                             [&](const TrdsApid& e) { return e.Pid == *pid; })) {
                const std::string have = PidNames(pids);
                throw TFileError(
                    path + ": PID " + std::to_string(*pid) + " is not an audio PID of the file, " +
                    (have.empty() ? "which has none" : "whose audio PIDs are " + have));
            }
        }
        if (cmd_.Mode == TMode::Titles || cut) {
            const TTitleList titles = FindTitles(records, duration);
            std::optional<TTitleList> cuts;
            if (adjustTitles) {
                const std::vector<TCutPoint> points =
                    PlanCuts(titles, cmd_.AdjustMs, frames.Levels);
                cuts.emplace();
                for (const TTitle& t : titles) cuts->push_back(CutTitle(t, points));
            }
            if (cmd_.Format == TFormat::Cue) {
                result.Cue = true;
                result.Titles = cuts ? *cuts : titles;
                return;
            }
            if (!cut) {
                out += TitlesOutput(path, pid, duration, titles, TitleFormat(),
                                    cuts ? &*cuts : nullptr);
                return;
            }
            if (titles.empty() && !cmd_.Quiet) result.Err += path + ": no titles found\n";
            from = 50;
            cutting = true;
            to = 100;
            TCutOptions options;
            options.Folder = cmd_.CutFolder;
            options.Pid = pid.value_or(0);
            options.AdjustMs = cmd_.AdjustMs;
            options.Scanned = stamp;
            options.Frames = &frames;
            options.Cancel = &gStop;
            CutTitles(path, titles, options, report, progress);
            if (showProgress) showAt(100);
        } else {
            Print(path, pid, records, out, result);
        }
    }

    TTitleFormat TitleFormat() const {
        switch (cmd_.Format) {
        case TFormat::Tsv:
            return TTitleFormat::Tsv;
        case TFormat::Json:
            return TTitleFormat::Json;
        default:
            return TTitleFormat::Text;
        }
    }

    void ListPids(const std::string& path, const TPidList& pids, TFileOutput& out) const {
        TPidList audio;
        for (const TrdsApid& e : pids)
            if (e.Pid != 0) audio.push_back(e);
        if (cmd_.Format == TFormat::Json) {
            PrintJsonList(out, {{"file", path}}, "pids", audio, [](const TrdsApid& e) {
                return TJson{{"pid", e.Pid}, {"name", JsonText(e.Name)}};
            });
            return;
        }
        for (const TrdsApid& e : audio)
            out += std::to_string(e.Pid) + (cmd_.Format == TFormat::Tsv ? "\t" : "  ") +
                   Cp1252ToUtf8(e.Name) + "\n";
    }

    void Print(const std::string& path, std::optional<std::uint16_t> pid,
               const TRecordList& records, TFileOutput& out, TFileResult& result) const {
        const TJson head = {{"file", path}, {"pid", pid ? TJson(*pid) : TJson(nullptr)}};
        const bool tsv = cmd_.Format == TFormat::Tsv;
        if (cmd_.Mode == TMode::Raw) {
            if (cmd_.Format == TFormat::Json) {
                PrintJsonList(out, head, "records", records, RecordJson);
            } else {
                for (const TrdsData& r : records) out += RecordLine(r, tsv);
            }
            return;
        }
        if (cmd_.Mode == TMode::RTPlus) {
            std::vector<TRTPlusRow> rows = RTPlusTableRows(records, cmd_.Type1, cmd_.Type2);
            rows.pop_back(); // the table's empty row for the next change
            if (cmd_.Format == TFormat::Json) {
                PrintJsonList(out, {{"file", path}}, "rows", rows, RTPlusRowJson);
                return;
            }
            for (const TRTPlusRow& row : rows) out += RTPlusRowLine(row, tsv);
            return;
        }
        const TTextList list = BuildTextList(records, options_, Utf8ToCp1252(path));
        if (cmd_.Save) {
            const std::string textFile = TextFileNameFor(path);
            if (list.Lines.empty()) {
                result.Err += path + ": empty list, nothing saved\n";
                return;
            }
            SaveTextFile(textFile, list.Lines);
            if (!cmd_.Quiet) result.Err += "saved " + textFile + "\n";
            return;
        }
        if (cmd_.Format == TFormat::Json) {
            PrintJsonList(out, head, "lines", list.Lines, JsonText);
            return;
        }
        for (const std::string& line : list.Lines) out += ListLine(line, tsv);
    }

    const TCommand& cmd_;
    TOptions options_;
};

// --follow FILE and -: a stop signal ends the run normally, after what is complete is printed.
int FollowFile(const TCommand& cmd) {
    TFollowRequest request;
    request.Path = cmd.Files.front();
    request.Mode = cmd.Mode == TMode::Raw      ? TFollowMode::Raw
                   : cmd.Mode == TMode::RTPlus ? TFollowMode::RTPlus
                   : cmd.Mode == TMode::Titles ? TFollowMode::Titles
                   : cmd.Mode == TMode::Cut    ? TFollowMode::Cut
                                               : TFollowMode::List;
    request.Format = cmd.Format == TFormat::Json  ? TFollowFormat::Json
                     : cmd.Format == TFormat::Tsv ? TFollowFormat::Tsv
                                                  : TFollowFormat::Text;
    request.Pid = cmd.Pid;
    request.Type1 = cmd.Type1;
    request.Type2 = cmd.Type2;
    if (cmd.Mode == TMode::List) request.Options = ListOptions(cmd);
    request.Save = cmd.Save;
    request.Quiet = cmd.Quiet;
    request.CutFolder = cmd.CutFolder;
    request.AdjustMs = cmd.AdjustMs;
    request.IdleMs = cmd.IdleMs;
    return Follow(request, gStop, [](std::string_view text) {
        if (!text.empty() && !WriteOut(text)) OutputFailed(errno);
    });
}

} // namespace

int main(int argc, char** argv) {
    // A closed pipe shows as EPIPE on the write, so that the run can end cleanly.
    std::signal(SIGPIPE, SIG_IGN);
    TCommand cmd;
    try {
        cmd = ParseArguments(argc, argv);
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "quillon-scan: %s\nTry 'quillon-scan --help'.\n", e.Message.c_str());
        return 2;
    }
    CatchStopSignals(OnStopSignal);
    if (cmd.Follow) return FollowFile(cmd);
    const TScanner scanner(cmd);
    const std::size_t n = cmd.Files.size();
    const bool progress = !cmd.Quiet && cmd.Jobs == 1 && ::isatty(STDERR_FILENO);
    const bool headers =
        n > 1 && cmd.Format == TFormat::Text && !cmd.Save && cmd.Mode != TMode::Cut;

    // Workers take files in turn; the output keeps the order of the command line.
    TOrderedOutput output(n);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; !output.Failed() && (i = next++) < n;)
            scanner.Run(i, cmd.Files[i], progress, output);
    };
    std::vector<std::thread> workers;
    for (int j = 0; j < std::min<int>(cmd.Jobs, static_cast<int>(n)); ++j)
        workers.emplace_back(work);

    bool failed = false;
    int outputError = 0;
    TCueSheet cue;
    std::vector<std::string> chunks;
    for (std::size_t i = 0; i < n && outputError == 0; ++i) {
        if (headers && !WriteOut((i ? "\n==> " : "==> ") + cmd.Files[i] + " <==\n"))
            outputError = errno;
        std::optional<TFileResult> r;
        while (outputError == 0 && !(r = output.Take(i, chunks))) {
            for (const std::string& chunk : chunks)
                if (outputError == 0 && !WriteOut(chunk)) outputError = errno;
            chunks.clear();
        }
        if (outputError != 0) break;
        if (r->Cue) {
            if (r->Titles.empty()) {
                if (!cmd.Quiet) r->Err += cmd.Files[i] + ": no titles found, no CUE sheet for it\n";
            } else {
                TCueSheet::TBlock block = cue.Add(cmd.Files[i], r->Titles);
                if (!WriteOut(block.Text)) outputError = errno;
                r->Err += block.Failed ? "quillon-scan: " + block.Message : block.Message;
                r->Failed |= block.Failed;
            }
        }
        if (!r->Err.empty()) {
            std::fwrite(r->Err.data(), 1, r->Err.size(), stderr);
        }
        failed |= r->Failed;
    }
    if (outputError != 0) {
        output.Fail();
        gStop.store(true);
    }
    for (std::thread& t : workers) t.join();
    if (gSignal != 0) EndBySignal();
    if (outputError != 0) OutputFailed(outputError);
    return failed ? 1 : 0;
}
