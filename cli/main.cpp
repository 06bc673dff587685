// quillon-scan: scans recordings for RadioText and prints or saves the text list, or finds and
// cuts their titles.
#include "cli/TitleOutput.h"
#include "core/AtomicFile.h"
#include "core/AudioPids.h"
#include "core/Cp1252.h"
#include "core/FileError.h"
#include "core/RTPlusTable.h"
#include "core/Scan.h"
#include "core/Settings.h"
#include "core/StopSignals.h"
#include "core/TextFile.h"
#include "core/TextFileName.h"
#include "core/TextList.h"
#include "core/TitleCut.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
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
using json = nlohmann::json;

namespace {

constexpr const char* kUsage = R"(Usage: quillon-scan [OPTIONS] FILE...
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
                     (default 10, at most 60; 0 cuts exactly at the RT+ times)
  --format F         text (default), tsv or json; with --titles also cue
  --save             write x.rds.txt beside each recording instead of printing
  --settings FILE    read options and filter list from FILE instead of the usual
                     Quillon.ini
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
    std::int64_t AdjustMs = DefaultAdjustMs;
    std::vector<std::string> Files;
};

struct TUsageError {
    std::string Message;
};

// The result of one file: what goes to stdout and to stderr, and whether it failed.
struct TFileResult {
    std::string Out;
    std::string Err;
    bool Failed = false;
};

// ---- Ending by a signal

// The first SIGINT, SIGTERM or SIGHUP sets these: scans and cuts stop at their next step, and
// the program then ends by that signal; a second one ends it at once. Either way the named
// temporaries go first (a cut's other files have no name until they are complete).
std::atomic<bool> gStop{false};
volatile std::sig_atomic_t gSignal = 0;

// A scan stopped by gStop.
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

TCommand ParseArguments(int argc, char** argv) {
    TCommand cmd;
    bool raw = false, listPids = false, rtplus = false, titles = false, filesOnly = false;
    bool adjust = false;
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
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::puts("quillon-scan " QUILLON_VERSION);
            std::exit(0);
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
            adjust = true;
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
    if (adjust && !cut) throw TUsageError{"--adjust applies to --cut only"};
    if (cmd.Format == TFormat::Cue && !titles) throw TUsageError{"--format cue needs --titles"};
    if (cmd.Files.empty()) throw TUsageError{"no file given"};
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

// JSON text of a Windows-1252 string.
json Text(const std::string& cp1252) {
    return Cp1252ToUtf8(cp1252);
}

std::string Dump(const json& j) {
    return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json RTPlusJson(const TRTPlus& p) {
    if (p == TRTPlus{}) return nullptr;
    return {{"tag1", {{"type", RTPlusTypeName(p.Tag1Type)}, {"text", Text(p.Tag1Text)}}},
            {"tag2", {{"type", RTPlusTypeName(p.Tag2Type)}, {"text", Text(p.Tag2Text)}}},
            {"toggle", p.ItemToggle},
            {"running", p.ItemRunning}};
}

class TScanner {
public:
    explicit TScanner(const TCommand& cmd) : Cmd(cmd) {
        if (cmd.Mode == TMode::List) {
            const std::string ini =
                cmd.SettingsFile.empty() ? SettingsFilePath(ExecutableDir()) : cmd.SettingsFile;
            Options = LoadOptions(ini);
        }
    }

    TFileResult Run(const std::string& path, bool showProgress) const {
        TFileResult result;
        TCutReport report; // its files are printed also when the cut stops early
        try {
            const std::string ext = FileExtension(path);
            const bool ts = ext == ".ts";
            if (!ts && !IsAudioStreamFile(path)) {
                Fail(result, path + ": not a recording (expected .mp2, .aac or .ts)");
                return result;
            }
            if (Cmd.Mode == TMode::ListPids) {
                if (!ts) throw FileError(path + ": not a transport stream");
                ListPids(path, FindAudioPids(path), result.Out);
                return result;
            }
            std::optional<std::uint16_t> pid;
            if (ts) pid = Cmd.Pid ? *Cmd.Pid : FindAudioPids(path).front().Pid;
            if (ts && *pid == 0) result.Err += path + ": no audio PID found\n";
            TRecordList records;
            // Cutting reads the recording twice: the scan is the first half of the way.
            const bool cut = Cmd.Mode == TMode::Cut;
            const auto showAt = [&path](int percent) {
                std::fprintf(stderr, "\r%s: %3d%%", path.c_str(), percent);
                if (percent == 100) std::fputs("\r\033[K", stderr);
            };
            TProgress progress = [&](int percent) {
                if (gStop.load()) throw TStopped{};
                if (showProgress) showAt(cut ? std::min(percent / 2, 49) : percent);
            };
            TRecordingStamp stamp;
            const std::int64_t duration =
                ts ? ScanTransportStreamFile(path, *pid, records, progress, &stamp)
                   : ScanMpegAudioFile(path, records, progress, &stamp);
            if (Cmd.Mode == TMode::Titles || cut) {
                const TTitleList titles = FindTitles(records, duration);
                if (!cut) {
                    result.Out += TitlesOutput(path, pid, duration, titles, TitleFormat());
                    return result;
                }
                if (titles.empty() && !Cmd.Quiet) result.Err += path + ": no titles found\n";
                progress = {};
                if (showProgress) progress = [&](int percent) { showAt(50 + percent / 2); };
                TCutOptions options;
                options.Folder = Cmd.CutFolder;
                options.Pid = pid.value_or(0);
                options.AdjustMs = Cmd.AdjustMs;
                options.Scanned = stamp;
                options.Cancel = &gStop;
                CutTitles(path, titles, options, report, progress);
            } else {
                Print(path, pid, records, result);
            }
        } catch (const TStopped&) {
        } catch (const std::exception& e) {
            // After a signal, what failed is what the stop cut short.
            if (!gStop.load()) Fail(result, e.what());
        }
        for (const std::string& w : report.Written) result.Out += w + "\n";
        for (const TCutFailure& f : report.Failures)
            Fail(result, path + ": title \"" + TitleName(f.Title) + "\" at " +
                             TitleTimeText(f.Title.Start) + " not cut: " + f.Message);
        return result;
    }

private:
    static void Fail(TFileResult& result, const std::string& message) {
        result.Failed = true;
        result.Err += "quillon-scan: " + message + "\n";
    }

    TTitleFormat TitleFormat() const {
        switch (Cmd.Format) {
        case TFormat::Tsv:
            return TTitleFormat::Tsv;
        case TFormat::Json:
            return TTitleFormat::Json;
        case TFormat::Cue:
            return TTitleFormat::Cue;
        default:
            return TTitleFormat::Text;
        }
    }

    void ListPids(const std::string& path, const TPidList& pids, std::string& out) const {
        if (Cmd.Format == TFormat::Json) {
            json list = json::array();
            for (const TrdsApid& e : pids)
                if (e.Pid != 0) list.push_back({{"pid", e.Pid}, {"name", Text(e.Name)}});
            out += Dump({{"file", path}, {"pids", list}});
            return;
        }
        for (const TrdsApid& e : pids) {
            if (e.Pid == 0) continue;
            out += std::to_string(e.Pid) + (Cmd.Format == TFormat::Tsv ? "\t" : "  ") +
                   Cp1252ToUtf8(e.Name) + "\n";
        }
    }

    void Print(const std::string& path, std::optional<std::uint16_t> pid,
               const TRecordList& records, TFileResult& result) const {
        const json filePid = pid ? json(*pid) : json(nullptr);
        std::string& out = result.Out;
        if (Cmd.Mode == TMode::Raw) {
            if (Cmd.Format == TFormat::Json) {
                json list = json::array();
                for (const TrdsData& r : records)
                    list.push_back({{"time_ms", r.PlayTime},
                                    {"time", TimeText(r)},
                                    {"text", Text(r.RadioText)},
                                    {"rtplus", RTPlusJson(r.RTPlus)}});
                out += Dump({{"file", path}, {"pid", filePid}, {"records", list}});
            } else {
                for (const TrdsData& r : records)
                    out += Cmd.Format == TFormat::Tsv
                               ? TimeText(r) + "\t" + Cp1252ToUtf8(r.RadioText) + "\n"
                               : Cp1252ToUtf8(LineText(r)) + "\n";
            }
            return;
        }
        if (Cmd.Mode == TMode::RTPlus) {
            std::vector<TRTPlusRow> rows = RTPlusTableRows(records, Cmd.Type1, Cmd.Type2);
            rows.pop_back(); // the table's empty row for the next change
            if (Cmd.Format == TFormat::Json) {
                json list = json::array();
                for (const TRTPlusRow& row : rows)
                    list.push_back(
                        {{"time", row.Time}, {"col1", Text(row.Col1)}, {"col2", Text(row.Col2)}});
                out += Dump({{"file", path}, {"rows", list}});
                return;
            }
            const char* sep = Cmd.Format == TFormat::Tsv ? "\t" : "    ";
            for (const TRTPlusRow& row : rows)
                out +=
                    row.Time + sep + Cp1252ToUtf8(row.Col1) + sep + Cp1252ToUtf8(row.Col2) + "\n";
            return;
        }
        const TTextList list = BuildTextList(records, Options, Utf8ToCp1252(path));
        if (Cmd.Save) {
            const std::string textFile = TextFileNameFor(path);
            if (list.Lines.empty()) {
                result.Err += path + ": empty list, nothing saved\n";
                return;
            }
            SaveTextFile(textFile, list.Lines);
            if (!Cmd.Quiet) result.Err += "saved " + textFile + "\n";
            return;
        }
        if (Cmd.Format == TFormat::Json) {
            json lines = json::array();
            for (const std::string& line : list.Lines) lines.push_back(Text(line));
            out += Dump({{"file", path}, {"pid", filePid}, {"lines", lines}});
            return;
        }
        for (const std::string& line : list.Lines) {
            // tsv splits a record line into its time and its text.
            if (Cmd.Format == TFormat::Tsv && line.size() >= 12 && line[2] == ':' &&
                line[5] == ':' && line.compare(8, 4, "    ") == 0)
                out += line.substr(0, 8) + "\t" + Cp1252ToUtf8(line.substr(12)) + "\n";
            else
                out += Cp1252ToUtf8(line) + "\n";
        }
    }

    const TCommand& Cmd;
    TOptions Options;
};

} // namespace

int main(int argc, char** argv) {
    TCommand cmd;
    try {
        cmd = ParseArguments(argc, argv);
    } catch (const TUsageError& e) {
        std::fprintf(stderr, "quillon-scan: %s\nTry 'quillon-scan --help'.\n", e.Message.c_str());
        return 2;
    }
    CatchStopSignals(OnStopSignal);
    const TScanner scanner(cmd);
    const std::size_t n = cmd.Files.size();
    const bool progress = !cmd.Quiet && cmd.Jobs == 1 && ::isatty(STDERR_FILENO);
    const bool headers =
        n > 1 && cmd.Format == TFormat::Text && !cmd.Save && cmd.Mode != TMode::Cut;

    // Workers take files in turn; results are printed in the order of the command line.
    std::vector<TFileResult> results(n);
    std::vector<bool> done(n, false);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < n;) {
            TFileResult r = scanner.Run(cmd.Files[i], progress);
            const std::lock_guard lock(mutex);
            results[i] = std::move(r);
            done[i] = true;
            ready.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (int j = 0; j < std::min<int>(cmd.Jobs, static_cast<int>(n)); ++j)
        workers.emplace_back(work);

    bool failed = false;
    for (std::size_t i = 0; i < n; ++i) {
        TFileResult r;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return done[i]; });
            r = std::move(results[i]);
        }
        if (headers) std::printf("%s==> %s <==\n", i ? "\n" : "", cmd.Files[i].c_str());
        std::fwrite(r.Out.data(), 1, r.Out.size(), stdout);
        std::fflush(stdout);
        std::fwrite(r.Err.data(), 1, r.Err.size(), stderr);
        failed |= r.Failed;
    }
    for (std::thread& t : workers) t.join();
    if (gSignal != 0) EndBySignal();
    return failed ? 1 : 0;
}
