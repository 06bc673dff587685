// rdsgen: command-line front end of the test-recording generator.
#include "tools/rdsgen/RdsGen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

namespace rg = quillon::rdsgen;

namespace {

// Turns the command line into a set of programs and has the generator library write them as an
// .mp2, .aac or .ts recording. ParseArgs collects the options in a TArgs, with the general audio
// options gathered in one base program. Run copies that base for each program, applies the
// program's own options, loads its script, settles the length and calls the writer for the format.
// The manifest and the summary are then made from the writer's result. Errors travel as exceptions
// up to main, which maps them to exit codes.
const char* const kHelp = R"(Usage: rdsgen [OPTIONS] --out FILE

Writes a test recording: real MPEG-1 Layer II audio (libtwolame) whose frames carry RDS
(RadioText, RT+) as UECP frames in their ancillary data, as an .mp2 file or inside an MPEG
transport stream (.ts) with PAT/PMT/SDT and a companion .txt that names the audio PIDs; or AAC
(libavcodec) whose raw data blocks carry the UECP bytes in a data stream element (DSE) before
ID_END, as an .aac (ADTS) file or in a .ts as ADTS or LATM.

Output
  --out FILE                 recording to write (required)
  --format mp2|aac|ts        default: ts or aac by the ending of FILE, else mp2
  --manifest FILE            one line per message sent (format below)
  --quiet                    no summary on stdout

Content
  --script FILE              event script of the .mp2 (format below)
  --program PID:NAME:SCRIPT[:OPTS]
                             a program of the .ts (repeatable); SCRIPT empty or - for none.
                             OPTS override the audio options, comma-separated: rate=HZ,
                             bitrate=KBPS, mono, stereo, crc, rds-bytes=N, no-rds, no-marker,
                             no-pack, type=3|4, aac, latm, latm-version=0|1,
                             profile=main|lc|ltp, dse-first, fill
                             (without --program, a .ts gets --script as PID 257 "Radio")
  --rate HZ                  48000 (default), 44100 or 32000
  --bitrate KBPS             MPEG-1 Layer II bit rate (default 192)
  --mono, --stereo           channel mode (default stereo)
  --crc                      MPEG CRC protection
  --rds-bytes N              RDS bytes per audio frame at most, 2..253 (default 8)
  --no-rds                   plain audio: no ancillary RDS tail, no messages
  --no-marker                frames with nothing to send end without the 0xFD marker
  --no-pack                  one message per UECP frame (default: messages queued for the same
                             time share one)
  --rt-pad, --rt-cr          every RadioText padded to 64 with spaces / ended with 0x0D
  --address N                UECP address (default 0)

AAC
  --aac, --latm              the .ts programs are AAC in ADTS / in LATM (LOAS); .aac files
                             are always ADTS. --rate takes any AAC rate, --bitrate any the
                             encoder takes, --rds-bytes up to 510
  --latm-version 0|1         audioMuxVersion of the LATM StreamMuxConfig (default 0)
  --profile main|lc|ltp      AAC object type (default lc)
  --dse-first                the DSE as the block's first element instead of before ID_END
  --fill-after-dse           a FIL element of fill data right behind the DSE

Length
  --duration TIME            play time to write (default: the longest script "end", else 3:00)
  --size-mb N                instead write until the file has N MiB
  --loop                     repeat each script with the period of its "end" line

Transport stream
  --frames-per-pes N         audio frames per PES packet (default 2)
  --pes-length-zero          audio PES headers give the packet length 0 (unbounded)
  --table-interval MS        PAT/PMT repetition (default 100; SDT every tenth time)
  --data-pid PID             add a private-data (non-audio) PID
  --no-pcr                   no PCR in the adaptation fields
  --no-companion             do not write the companion file (x.ts -> x.txt)

Faults
  --garbage N                N junk bytes (never 0xFF) before the first frame
                             (.ts: at the start of each program's first PES payload)
  --truncate BYTES           cut the file after BYTES bytes
  --truncate-mid-frame [PID:]K   end the file in the middle of audio frame K (from 0)
  --corrupt-header [PID:]K   give frame K a forbidden bit-rate index; it carries no RDS
                             (repeatable)
  --damage-block [PID:]K     AAC: frame K's block cannot be walked (a reserved bit set); its
                             RDS bytes are lost, it still plays (repeatable)
  --drop PID:K               leave out the K-th packet (from 0) of PID (repeatable)
  --repeat PID:K             write the K-th packet of PID twice (repeatable)

Script (UTF-8, one entry per line)
  # comment                  a line starting with '#'
  end TIME                   recording length (default of --duration) and --loop period
  TIME COMMAND               one event at play time TIME, [[H:]M:]S[.fff]
  every PERIOD [from TIME] [until TIME] COMMAND
                             repeated at FROM (default PERIOD), FROM+PERIOD, ... before UNTIL
  COMMAND:
  rt[OPTS] TEXT              RadioText; "TEXT" keeps blanks; \xHH = RDS code HH, \\ and \";
                             characters the RDS set lacks become '?'; cut to 64 characters.
                             OPTS: pad, cr, ab=0|1, dsn=N, psn=N   e.g. rt[pad,cr] Hallo
  rtplus TAG [TAG] [toggle=0|1] [running=0|1] [aid=HEX]
                             TAG = TYPE START LEN (markers as sent, LEN = characters - 1)
                             or TYPE="TEXT" (markers from TEXT in the RadioText sent last);
                             TYPE = ItemTitle, ItemArtist, InfoNews, ... | title | artist |
                             album | 0..63. Defaults: toggle flips when the tags change,
                             running=1, aid=4BD7.
  msg HEX...                 a raw message element inside a UECP frame
  rds HEX...                 raw bytes into the RDS stream (no framing, no stuffing)
  silence LENGTH             near-silence (the music 60 dB down) instead of the music for
                             LENGTH, e.g. the gap between two songs: 03:20 silence 0.8
  Example:
    end 03:00
    every 00:30 rt Radio Isartal - die Welle fürs Oberland
    00:05 rt Queen - Bohemian Rhapsody
    00:05 rtplus title="Bohemian Rhapsody" artist="Queen"

Timing
  Events are queued at the first audio frame whose start play time is at or after their time
  and go out at up to --rds-bytes bytes per frame. A message is complete with the frame that
  carries its UECP stop byte; its time is the sum of FrameLength*8/kbps (integer ms per frame)
  over the frames a reader walks up to and including that frame.

Manifest (tab-separated; '#' lines are comments)
  time_ms kind status pid frame offset FIELDS
  kind: rt | rtplus | oda | msg | rds    status: ok | ignored | lost | unchecked
  pid: TS audio PID or 0; frame: frame index with the stop byte; offset: file offset past it
  FIELDS  rt: text    rtplus: type1 start1 len1 type2 start2 len2 toggle running text1 text2
          oda: aid d0..d4 (hex)    msg, rds: hex bytes
)";

// A type of its own for mistakes in the command line, so that main can tell them from failures
// while generating and return a different exit code.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a whole string as a non-negative integer; what names the value in the error message.
long Number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the base: 0x101 is 257, and a leading zero means octal, so 010
    // is 8.
    const long value = std::strtol(text.c_str(), &end, 0);
    // The end pointer must have reached the terminator, so trailing characters as in 48k are
    // refused. Empty text needs its own test, because there the pointer is at the terminator too.
    if (text.empty() || *end != '\0' || value < 0) throw TUsageError("bad " + what + ": " + text);
    return value;
}

std::int64_t TimeValue(const std::string& text, const std::string& what) {
    const std::int64_t ms = rg::ParseTime(text);
    // A negative time is how ParseTime reports text it cannot read; here it becomes a usage error.
    if (ms < 0) throw TUsageError("bad " + what + ": " + text);
    return ms;
}

// "PID:K" (or "K" when the PID may be left out).
std::pair<std::uint16_t, std::int64_t> PidIndex(const std::string& text, bool pidOptional,
                                                const std::string& what) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        if (!pidOptional) throw TUsageError(what + " needs PID:K, got " + text);
        // PID 0 stands for "no PID given". For example 12 yields {0, 12}, while 257:12 yields
        // {257, 12}.
        return {0, Number(text, what)};
    }
    return {static_cast<std::uint16_t>(Number(text.substr(0, colon), what + " PID")),
            Number(text.substr(colon + 1), what)};
}

// Applies one "key" or "key=value" to a program. It serves both the general options, which act on
// the base program, and the option list of a single program, so the two share names and checks.
// Options take effect in the order applied, and a later one replaces an earlier one.
void ApplyAudioOption(rg::TProgram& p, const std::string& opt) {
    const auto eq = opt.find('=');
    // Without an equals sign eq is npos and the key is the whole text. A numeric option then gets
    // an empty value, which Number refuses.
    const std::string key = opt.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : opt.substr(eq + 1);
    if (key == "rate")
        p.Audio.SampleRate = static_cast<int>(Number(value, "rate"));
    else if (key == "bitrate")
        p.Audio.BitrateKbps = static_cast<int>(Number(value, "bitrate"));
    else if (key == "mono")
        p.Audio.Mono = true;
    else if (key == "stereo")
        p.Audio.Mono = false;
    else if (key == "crc")
        p.Audio.Crc = true;
    else if (key == "rds-bytes")
        p.Audio.RdsBytesPerFrame = static_cast<int>(Number(value, "rds-bytes"));
    else if (key == "no-rds")
        p.Audio.Rds = false;
    else if (key == "no-marker")
        p.Audio.IdleMarker = false;
    else if (key == "no-pack")
        p.Audio.Pack = false;
    else if (key == "type")
        p.StreamType = static_cast<std::uint8_t>(Number(value, "stream type"));
    else if (key == "aac" || key == "latm") {
        p.Audio.Codec = rg::TCodec::Aac;
        // Sets the stream type to match the framing, 0x0F for ADTS and 0x11 for LATM. A type= that
        // should differ from this must therefore come after aac or latm in the list.
        p.StreamType = key == "aac" ? 0x0F : 0x11;
    } else if (key == "latm-version")
        p.Audio.LatmVersion = static_cast<int>(Number(value, "LATM version"));
    else if (key == "profile") {
        // The numbers are MPEG-4 audio object types, which is why 3 is passed over between lc and
        // ltp.
        if (value == "main")
            p.Audio.AacProfile = 1;
        else if (value == "lc")
            p.Audio.AacProfile = 2;
        else if (value == "ltp")
            p.Audio.AacProfile = 4;
        else
            throw TUsageError("AAC profile must be main, lc or ltp: " + value);
    } else if (key == "dse-first")
        p.Audio.DseFirst = true;
    else if (key == "fill")
        p.Audio.FillAfterDse = true;
    else
        throw TUsageError("unknown program option: " + opt);
}

// One --program argument, split at its colons but not yet applied to a program.
struct TProgramArg {
    std::uint16_t Pid = 257;
    std::string Name;
    std::string Script;
    // Kept as raw text until Run, because the base program is complete only after the last
    // argument. In --program 257:A:a.txt:mono --rate 44100 the rate still reaches the program.
    std::string Options;
};

// Everything the command line says, filled by ParseArgs and only read afterwards.
struct TArgs {
    std::string Out, Format, Manifest, Script;
    // RtPad and RtCr are held here, not in Base, because they change the script events, which are
    // loaded later.
    bool Quiet = false, Loop = false, RtPad = false, RtCr = false;
    std::vector<TProgramArg> Programs;
    // Template for each program: holds the general audio options and is copied before a program's
    // own options are applied.
    rg::TProgram Base;
    // Empty when --duration was not given, which keeps that case apart from an explicit duration
    // of 0.
    std::optional<std::int64_t> DurationMs;
    std::uint64_t MinBytes = 0;
    rg::TTsOptions Ts;
    rg::TFaults Faults;
};

// Reads the arguments from left to right, then checks the combinations that depend on several of
// them. Throws TUsageError for an unknown option, a missing value or a bad number. Single-valued
// options given twice keep the last value, while --program and the repeatable faults add to a
// list.
TArgs ParseArgs(int argc, char** argv) {
    TArgs a;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Fetches the argument after the current option and moves i onto it, so that the loop does
        // not take it for an option. Call it once for each value. The text is taken as it stands:
        // --out --quiet names a file "--quiet". Since arg is a reference bound before i moves, it
        // still names the option in later error messages.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw TUsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            // Help ends the program at once, so whatever follows it is not checked, but an error
            // in an earlier argument is reported first.
            std::cout << kHelp;
            std::exit(0);
        } else if (arg == "--out")
            a.Out = value();
        else if (arg == "--format")
            a.Format = value();
        else if (arg == "--manifest")
            a.Manifest = value();
        else if (arg == "--quiet" || arg == "-q")
            a.Quiet = true;
        else if (arg == "--script")
            a.Script = value();
        else if (arg == "--program") {
            // The reference stays valid because args is not changed after it is built.
            const std::string& programArg = value();
            TProgramArg p;
            const auto c1 = programArg.find(':');
            // If there is no first colon, c2 is npos as well, so the one test below catches both
            // missing separators.
            const auto c2 = c1 == std::string::npos ? c1 : programArg.find(':', c1 + 1);
            if (c2 == std::string::npos)
                throw TUsageError("--program needs PID:NAME:SCRIPT, got " + programArg);
            p.Pid = static_cast<std::uint16_t>(Number(programArg.substr(0, c1), "program PID"));
            // For 258:News:news.txt:mono the colons are at 3, 8 and 17, which gives News (4
            // characters from 4), news.txt (8 from 9) and the option mono. Neither the name nor
            // the script path can contain a colon.
            p.Name = programArg.substr(c1 + 1, c2 - c1 - 1);
            const auto c3 = programArg.find(':', c2 + 1);
            p.Script = programArg.substr(c2 + 1,
                                         c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
            if (c3 != std::string::npos) p.Options = programArg.substr(c3 + 1);
            a.Programs.push_back(p);
        } else if (arg == "--rate")
            ApplyAudioOption(a.Base, "rate=" + value());
        else if (arg == "--bitrate")
            ApplyAudioOption(a.Base, "bitrate=" + value());
        else if (arg == "--mono")
            a.Base.Audio.Mono = true;
        else if (arg == "--stereo")
            a.Base.Audio.Mono = false;
        else if (arg == "--crc")
            a.Base.Audio.Crc = true;
        else if (arg == "--rds-bytes")
            ApplyAudioOption(a.Base, "rds-bytes=" + value());
        else if (arg == "--no-rds")
            a.Base.Audio.Rds = false;
        else if (arg == "--no-marker")
            a.Base.Audio.IdleMarker = false;
        else if (arg == "--no-pack")
            a.Base.Audio.Pack = false;
        else if (arg == "--rt-pad")
            a.RtPad = true;
        else if (arg == "--rt-cr")
            a.RtCr = true;
        else if (arg == "--aac")
            ApplyAudioOption(a.Base, "aac");
        else if (arg == "--latm")
            ApplyAudioOption(a.Base, "latm");
        else if (arg == "--latm-version")
            ApplyAudioOption(a.Base, "latm-version=" + value());
        else if (arg == "--profile")
            ApplyAudioOption(a.Base, "profile=" + value());
        else if (arg == "--dse-first")
            a.Base.Audio.DseFirst = true;
        else if (arg == "--fill-after-dse")
            a.Base.Audio.FillAfterDse = true;
        else if (arg == "--damage-block") {
            // The PID may be left out here, as a recording can consist of a single program. The
            // packet faults --drop and --repeat insist on one.
            const auto [pid, k] = PidIndex(value(), true, arg);
            a.Faults.DamagedBlocks.push_back({pid, k});
        } else if (arg == "--address")
            a.Base.Audio.UecpAddress = static_cast<std::uint16_t>(Number(value(), "address"));
        else if (arg == "--duration")
            a.DurationMs = TimeValue(value(), "duration");
        else if (arg == "--size-mb")
            a.MinBytes = static_cast<std::uint64_t>(Number(value(), "size")) << 20;
        else if (arg == "--loop")
            a.Loop = true;
        else if (arg == "--pes-length-zero")
            a.Ts.PesLengthZero = true;
        else if (arg == "--frames-per-pes")
            a.Ts.FramesPerPes = static_cast<int>(Number(value(), "frames per PES"));
        else if (arg == "--table-interval")
            a.Ts.TableIntervalMs = static_cast<int>(Number(value(), "table interval"));
        else if (arg == "--data-pid")
            a.Ts.DataPid = static_cast<std::uint16_t>(Number(value(), "data PID"));
        else if (arg == "--no-pcr")
            a.Ts.Pcr = false;
        else if (arg == "--no-companion")
            a.Ts.Companion = false;
        else if (arg == "--garbage")
            a.Faults.GarbageBytes = static_cast<int>(Number(value(), "garbage"));
        else if (arg == "--truncate")
            a.Faults.TruncateAt = Number(value(), "truncate");
        else if (arg == "--truncate-mid-frame") {
            const auto [pid, k] = PidIndex(value(), true, arg);
            // Assigned, not appended: the file can end in one place only, so the last
            // --truncate-mid-frame counts.
            a.Faults.TruncateMidFrame = {pid, k};
        } else if (arg == "--corrupt-header") {
            const auto [pid, k] = PidIndex(value(), true, arg);
            a.Faults.CorruptHeaders.push_back({pid, k});
        } else if (arg == "--drop") {
            const auto [pid, k] = PidIndex(value(), false, arg);
            a.Faults.DropPackets.push_back({pid, k});
        } else if (arg == "--repeat") {
            const auto [pid, k] = PidIndex(value(), false, arg);
            a.Faults.RepeatPackets.push_back({pid, k});
        } else
            throw TUsageError("unknown option: " + arg);
    }
    // The checks from here on wait until all arguments are read, so the order of the options does
    // not matter to them.
    if (a.Out.empty()) throw TUsageError("--out FILE is required");
    const auto endsWith = [&](const std::string& tail) {
        // The size test comes first because the subtraction below would wrap around for a name
        // shorter than the tail.
        return a.Out.size() >= tail.size() &&
               a.Out.compare(a.Out.size() - tail.size(), tail.size(), tail) == 0;
    };
    // An explicit --format wins over the file name. The comparison is case-sensitive, so x.ts
    // becomes ts but x.TS falls through to mp2.
    if (a.Format.empty()) a.Format = endsWith(".ts") ? "ts" : endsWith(".aac") ? "aac" : "mp2";
    if (a.Format != "mp2" && a.Format != "aac" && a.Format != "ts")
        throw TUsageError("--format must be mp2, aac or ts");
    if (a.Format != "ts" && !a.Programs.empty()) throw TUsageError("--program is for --format ts");
    // The .aac format implies the codec, so --aac is not needed with it.
    if (a.Format == "aac") a.Base.Audio.Codec = rg::TCodec::Aac;
    return a;
}

// Loads a script into a program and returns its "end" time.
std::int64_t LoadInto(rg::TProgram& p, const std::string& path, const TArgs& a) {
    // No script is a valid choice and leaves the program without events. The end time 0 means "not
    // known", and --loop is not checked for such a program.
    if (path.empty() || path == "-") return 0;
    rg::TScript script = rg::LoadScript(path);
    for (rg::TEvent& e : script.Events) {
        // The general switches can only add padding or the carriage return; an event that asks for
        // them in the script keeps them either way.
        e.Pad = e.Pad || a.RtPad;
        e.Cr = e.Cr || a.RtCr;
    }
    p.Events = std::move(script.Events);
    p.Silences = std::move(script.Silences);
    if (a.Loop) {
        // The end line supplies the loop period, so without a positive one there is nothing to
        // repeat by.
        if (script.EndMs <= 0) throw TUsageError("--loop needs an \"end\" line in " + path);
        p.LoopMs = script.EndMs;
    }
    return script.EndMs;
}

// Prints one line: file and size, frames and play time of each program, then the messages counted
// by status. A .ts entry also names its PID, as in ", PID 257 7500 frames 180000 ms".
void PrintSummary(const TArgs& a, const rg::TResult& r) {
    // The map holds only statuses that occurred, and sorts them by their enum value, so the output
    // order is stable.
    std::map<rg::TStatus, int> counts;
    for (const auto& m : r.Messages) ++counts[m.Status];
    std::cout << a.Out << ": " << r.Bytes << " bytes";
    for (const auto& p : r.Programs) {
        std::cout << (a.Format == "ts" ? ", PID " + std::to_string(p.Pid) + " " : ", ") << p.Frames
                  << " frames " << p.PlayTimeMs << " ms";
    }
    std::cout << ", " << r.Messages.size() << " messages";
    for (const auto& [status, n] : counts) std::cout << " " << rg::StatusName(status) << "=" << n;
    std::cout << "\n";
}

// Builds the programs, writes the recording and reports on it. Scripts and program options are
// dealt with before the output is opened by a writer, so a mistake in them leaves an existing file
// alone.
int Run(const TArgs& a) {
    rg::TLength length;
    std::int64_t endMs = 0;
    rg::TResult result;
    std::vector<rg::TProgram> programs;
    // The single-program case: .mp2, .aac, or a .ts without --program. It takes its events from
    // --script, which is not read when --program is used. Both branches leave at least one
    // program, so programs.front() below is valid.
    if (a.Format != "ts" || a.Programs.empty()) {
        rg::TProgram p = a.Base;
        p.Name = "Radio";
        endMs = LoadInto(p, a.Script, a);
        programs.push_back(std::move(p));
    } else {
        for (const TProgramArg& arg : a.Programs) {
            // A fresh copy for each program, so the options of one do not leak into the next.
            rg::TProgram p = a.Base;
            p.Pid = arg.Pid;
            p.Name = arg.Name;
            std::size_t pos = 0;
            while (pos < arg.Options.size()) {
                auto comma = arg.Options.find(',', pos);
                if (comma == std::string::npos) comma = arg.Options.size();
                // Empty pieces are skipped. In "mono,,crc" the commas are at 4 and 5, so mono and
                // crc are applied and the gap between them is passed over.
                if (comma > pos) ApplyAudioOption(p, arg.Options.substr(pos, comma - pos));
                pos = comma + 1;
            }
            // The longest script sets the common length: ends of 60000 and 180000 ms give 180000.
            endMs = std::max(endMs, LoadInto(p, arg.Script, a));
            programs.push_back(std::move(p));
        }
    }
    // An explicit --duration comes first, even 0, then the longest script end, then three minutes.
    length.DurationMs = a.DurationMs ? *a.DurationMs : endMs > 0 ? endMs : 180000;
    length.MinBytes = a.MinBytes;

    try {
        if (a.Format == "mp2")
            result = rg::WriteMp2(a.Out, programs.front(), length, a.Faults);
        else if (a.Format == "aac")
            result = rg::WriteAac(a.Out, programs.front(), length, a.Faults);
        else
            result = rg::WriteTs(a.Out, programs, length, a.Ts, a.Faults);
    } catch (...) {
        std::error_code ec;
        // Removes the incomplete recording, so that a failed run does not leave one that looks
        // usable. The overload with an error code does not throw for file system errors, so the
        // original exception is the one passed on.
        std::filesystem::remove(a.Out, ec);
        throw;
    }
    // Outside the try block: if the manifest cannot be written, the finished recording stays.
    if (!a.Manifest.empty()) rg::WriteManifest(a.Manifest, result);
    if (!a.Quiet) PrintSummary(a, result);
    return 0;
}

} // namespace

// Exit codes are 0 for success, 2 for a mistake in the command line and 1 for other failures.
// Messages go to stderr and leave stdout to the help and the summary.
int main(int argc, char** argv) {
    try {
        return Run(ParseArgs(argc, argv));
    } catch (const TUsageError& e) {
        std::cerr << "rdsgen: " << e.what() << "\n(rdsgen --help shows the options)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "rdsgen: " << e.what() << "\n";
        return 1;
    }
}
