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

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

long number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value < 0) throw UsageError("bad " + what + ": " + text);
    return value;
}

std::int64_t timeValue(const std::string& text, const std::string& what) {
    const std::int64_t ms = rg::parseTime(text);
    if (ms < 0) throw UsageError("bad " + what + ": " + text);
    return ms;
}

// "PID:K" (or "K" when the PID may be left out).
std::pair<std::uint16_t, std::int64_t> pidIndex(const std::string& text, bool pidOptional,
                                                const std::string& what) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        if (!pidOptional) throw UsageError(what + " needs PID:K, got " + text);
        return {0, number(text, what)};
    }
    return {static_cast<std::uint16_t>(number(text.substr(0, colon), what + " PID")),
            number(text.substr(colon + 1), what)};
}

void applyAudioOption(rg::Program& p, const std::string& opt) {
    const auto eq = opt.find('=');
    const std::string key = opt.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : opt.substr(eq + 1);
    if (key == "rate")
        p.audio.sampleRate = static_cast<int>(number(value, "rate"));
    else if (key == "bitrate")
        p.audio.bitrateKbps = static_cast<int>(number(value, "bitrate"));
    else if (key == "mono")
        p.audio.mono = true;
    else if (key == "stereo")
        p.audio.mono = false;
    else if (key == "crc")
        p.audio.crc = true;
    else if (key == "rds-bytes")
        p.audio.rdsBytesPerFrame = static_cast<int>(number(value, "rds-bytes"));
    else if (key == "no-rds")
        p.audio.rds = false;
    else if (key == "no-marker")
        p.audio.idleMarker = false;
    else if (key == "no-pack")
        p.audio.pack = false;
    else if (key == "type")
        p.streamType = static_cast<std::uint8_t>(number(value, "stream type"));
    else if (key == "aac" || key == "latm") {
        p.audio.codec = rg::Codec::Aac;
        p.streamType = key == "aac" ? 0x0F : 0x11;
    } else if (key == "latm-version")
        p.audio.latmVersion = static_cast<int>(number(value, "LATM version"));
    else if (key == "profile") {
        if (value == "main")
            p.audio.aacProfile = 1;
        else if (value == "lc")
            p.audio.aacProfile = 2;
        else if (value == "ltp")
            p.audio.aacProfile = 4;
        else
            throw UsageError("AAC profile must be main, lc or ltp: " + value);
    } else if (key == "dse-first")
        p.audio.dseFirst = true;
    else if (key == "fill")
        p.audio.fillAfterDse = true;
    else
        throw UsageError("unknown program option: " + opt);
}

struct ProgramArg {
    std::uint16_t pid = 257;
    std::string name;
    std::string script;
    std::string options;
};

struct Args {
    std::string out, format, manifest, script;
    bool quiet = false, loop = false, rtPad = false, rtCr = false;
    std::vector<ProgramArg> programs;
    rg::Program base;
    std::optional<std::int64_t> durationMs;
    std::uint64_t minBytes = 0;
    rg::TsOptions ts;
    rg::Faults faults;
};

Args parseArgs(int argc, char** argv) {
    Args a;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kHelp;
            std::exit(0);
        } else if (arg == "--out")
            a.out = value();
        else if (arg == "--format")
            a.format = value();
        else if (arg == "--manifest")
            a.manifest = value();
        else if (arg == "--quiet" || arg == "-q")
            a.quiet = true;
        else if (arg == "--script")
            a.script = value();
        else if (arg == "--program") {
            const std::string& programArg = value();
            ProgramArg p;
            const auto c1 = programArg.find(':');
            const auto c2 = c1 == std::string::npos ? c1 : programArg.find(':', c1 + 1);
            if (c2 == std::string::npos)
                throw UsageError("--program needs PID:NAME:SCRIPT, got " + programArg);
            p.pid = static_cast<std::uint16_t>(number(programArg.substr(0, c1), "program PID"));
            p.name = programArg.substr(c1 + 1, c2 - c1 - 1);
            const auto c3 = programArg.find(':', c2 + 1);
            p.script = programArg.substr(c2 + 1,
                                         c3 == std::string::npos ? std::string::npos : c3 - c2 - 1);
            if (c3 != std::string::npos) p.options = programArg.substr(c3 + 1);
            a.programs.push_back(p);
        } else if (arg == "--rate")
            applyAudioOption(a.base, "rate=" + value());
        else if (arg == "--bitrate")
            applyAudioOption(a.base, "bitrate=" + value());
        else if (arg == "--mono")
            a.base.audio.mono = true;
        else if (arg == "--stereo")
            a.base.audio.mono = false;
        else if (arg == "--crc")
            a.base.audio.crc = true;
        else if (arg == "--rds-bytes")
            applyAudioOption(a.base, "rds-bytes=" + value());
        else if (arg == "--no-rds")
            a.base.audio.rds = false;
        else if (arg == "--no-marker")
            a.base.audio.idleMarker = false;
        else if (arg == "--no-pack")
            a.base.audio.pack = false;
        else if (arg == "--rt-pad")
            a.rtPad = true;
        else if (arg == "--rt-cr")
            a.rtCr = true;
        else if (arg == "--aac")
            applyAudioOption(a.base, "aac");
        else if (arg == "--latm")
            applyAudioOption(a.base, "latm");
        else if (arg == "--latm-version")
            applyAudioOption(a.base, "latm-version=" + value());
        else if (arg == "--profile")
            applyAudioOption(a.base, "profile=" + value());
        else if (arg == "--dse-first")
            a.base.audio.dseFirst = true;
        else if (arg == "--fill-after-dse")
            a.base.audio.fillAfterDse = true;
        else if (arg == "--damage-block") {
            const auto [pid, k] = pidIndex(value(), true, arg);
            a.faults.damagedBlocks.push_back({pid, k});
        } else if (arg == "--address")
            a.base.audio.uecpAddress = static_cast<std::uint16_t>(number(value(), "address"));
        else if (arg == "--duration")
            a.durationMs = timeValue(value(), "duration");
        else if (arg == "--size-mb")
            a.minBytes = static_cast<std::uint64_t>(number(value(), "size")) << 20;
        else if (arg == "--loop")
            a.loop = true;
        else if (arg == "--pes-length-zero")
            a.ts.pesLengthZero = true;
        else if (arg == "--frames-per-pes")
            a.ts.framesPerPes = static_cast<int>(number(value(), "frames per PES"));
        else if (arg == "--table-interval")
            a.ts.tableIntervalMs = static_cast<int>(number(value(), "table interval"));
        else if (arg == "--data-pid")
            a.ts.dataPid = static_cast<std::uint16_t>(number(value(), "data PID"));
        else if (arg == "--no-pcr")
            a.ts.pcr = false;
        else if (arg == "--no-companion")
            a.ts.companion = false;
        else if (arg == "--garbage")
            a.faults.garbageBytes = static_cast<int>(number(value(), "garbage"));
        else if (arg == "--truncate")
            a.faults.truncateAt = number(value(), "truncate");
        else if (arg == "--truncate-mid-frame") {
            const auto [pid, k] = pidIndex(value(), true, arg);
            a.faults.truncateMidFrame = {pid, k};
        } else if (arg == "--corrupt-header") {
            const auto [pid, k] = pidIndex(value(), true, arg);
            a.faults.corruptHeaders.push_back({pid, k});
        } else if (arg == "--drop") {
            const auto [pid, k] = pidIndex(value(), false, arg);
            a.faults.dropPackets.push_back({pid, k});
        } else if (arg == "--repeat") {
            const auto [pid, k] = pidIndex(value(), false, arg);
            a.faults.repeatPackets.push_back({pid, k});
        } else
            throw UsageError("unknown option: " + arg);
    }
    if (a.out.empty()) throw UsageError("--out FILE is required");
    const auto endsWith = [&](const std::string& tail) {
        return a.out.size() >= tail.size() &&
               a.out.compare(a.out.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (a.format.empty()) a.format = endsWith(".ts") ? "ts" : endsWith(".aac") ? "aac" : "mp2";
    if (a.format != "mp2" && a.format != "aac" && a.format != "ts")
        throw UsageError("--format must be mp2, aac or ts");
    if (a.format != "ts" && !a.programs.empty()) throw UsageError("--program is for --format ts");
    if (a.format == "aac") a.base.audio.codec = rg::Codec::Aac;
    return a;
}

// Loads a script into a program and returns its "end" time.
std::int64_t loadInto(rg::Program& p, const std::string& path, const Args& a) {
    if (path.empty() || path == "-") return 0;
    rg::Script script = rg::loadScript(path);
    for (rg::Event& e : script.events) {
        e.pad = e.pad || a.rtPad;
        e.cr = e.cr || a.rtCr;
    }
    p.events = std::move(script.events);
    p.silences = std::move(script.silences);
    if (a.loop) {
        if (script.endMs <= 0) throw UsageError("--loop needs an \"end\" line in " + path);
        p.loopMs = script.endMs;
    }
    return script.endMs;
}

void printSummary(const Args& a, const rg::Result& r) {
    std::map<rg::Status, int> counts;
    for (const auto& m : r.messages) ++counts[m.status];
    std::cout << a.out << ": " << r.bytes << " bytes";
    for (const auto& p : r.programs) {
        std::cout << (a.format == "ts" ? ", PID " + std::to_string(p.pid) + " " : ", ") << p.frames
                  << " frames " << p.playTimeMs << " ms";
    }
    std::cout << ", " << r.messages.size() << " messages";
    for (const auto& [status, n] : counts) std::cout << " " << rg::statusName(status) << "=" << n;
    std::cout << "\n";
}

int run(const Args& a) {
    rg::Length length;
    std::int64_t endMs = 0;
    rg::Result result;
    std::vector<rg::Program> programs;
    if (a.format != "ts" || a.programs.empty()) {
        rg::Program p = a.base;
        p.name = "Radio";
        endMs = loadInto(p, a.script, a);
        programs.push_back(std::move(p));
    } else {
        for (const ProgramArg& arg : a.programs) {
            rg::Program p = a.base;
            p.pid = arg.pid;
            p.name = arg.name;
            std::size_t pos = 0;
            while (pos < arg.options.size()) {
                auto comma = arg.options.find(',', pos);
                if (comma == std::string::npos) comma = arg.options.size();
                if (comma > pos) applyAudioOption(p, arg.options.substr(pos, comma - pos));
                pos = comma + 1;
            }
            endMs = std::max(endMs, loadInto(p, arg.script, a));
            programs.push_back(std::move(p));
        }
    }
    length.durationMs = a.durationMs ? *a.durationMs : endMs > 0 ? endMs : 180000;
    length.minBytes = a.minBytes;

    try {
        if (a.format == "mp2")
            result = rg::writeMp2(a.out, programs.front(), length, a.faults);
        else if (a.format == "aac")
            result = rg::writeAac(a.out, programs.front(), length, a.faults);
        else
            result = rg::writeTs(a.out, programs, length, a.ts, a.faults);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(a.out, ec);
        throw;
    }
    if (!a.manifest.empty()) rg::writeManifest(a.manifest, result);
    if (!a.quiet) printSummary(a, result);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(parseArgs(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "rdsgen: " << e.what() << "\n(rdsgen --help shows the options)\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "rdsgen: " << e.what() << "\n";
        return 1;
    }
}
