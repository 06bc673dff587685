// rdsgen: writes test recordings for Quillon. Real MPEG-1 Layer II audio (encoded once per
// configuration with libtwolame and reused cyclically) whose frames carry RDS data in UECP framing
// in their ancillary tail, written as ".mp2" files or inside MPEG transport streams with PAT, PMT,
// SDT and several audio programs. For every message sent it reports the play time at which a
// receiver has the message complete, so tests can compare decoded times exactly.
//
// Ancillary tail of a frame f[0..L-1]: f[L-1] = 0xFD, f[L-2] = n, and the n RDS bytes stored
// backwards below it (the byte stream reads f[L-3], f[L-4], ..., f[L-2-n]).
//
// Play time: the sum over audio frames of FrameLength * 8 / bitrate_kbps (integer division per
// frame; 24 ms at 48 kHz). A message is complete with the frame that carries its UECP stop byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::rdsgen {

// ---------------------------------------------------------------------------------------------
// Text

// UTF-8 to Windows-1252 and back; characters outside code page 1252 become '?'.
std::string cp1252FromUtf8(std::string_view utf8);
std::string utf8FromCp1252(std::string_view cp1252);

// UTF-8 to RDS character codes: 0x00-0x7F pass unchanged, other characters take the code whose
// receiver translation gives them (ä 0x91, ö 0x97, ü 0x99, ß 0x8D, é 0x82, € 0xA9, ...); characters
// that no code gives become '?'.
std::string rdsFromUtf8(std::string_view utf8);

// The Windows-1252 character a receiver shows for an RDS code of 0x80 or above.
char cp1252FromRds(std::uint8_t code);

// The RadioText a receiver shows for these RDS characters, in Windows-1252: 0x0D ends the text,
// 0x1F vanishes, other control codes become spaces, leading/trailing spaces are trimmed and runs
// of spaces collapse to one.
std::string receivedRadioText(std::string_view rdsChars);

// RT+ content types: code 0..63 <-> name as the list shows it ("ItemTitle", "InfoNews", "empty3").
// contentTypeCode accepts those names case-insensitively, with or without the "rtp" prefix, the
// aliases "title", "artist" and "album", and decimal codes; it returns -1 for anything else.
int contentTypeCode(std::string_view name);
std::string contentTypeName(int code);

// ---------------------------------------------------------------------------------------------
// Messages and UECP framing (building blocks, also useful for hand-made decoder inputs)

inline constexpr std::uint16_t kRtPlusAppId = 0x4BD7;

// One RT+ tag. The markers are the values as broadcast: lengthMarker is the number of characters
// minus one (6 bits in tag 1, 5 bits in tag 2). When `find` is set (UTF-8), start and
// lengthMarker are taken from its first occurrence in the RadioText sent last on this program.
struct RtPlusTag {
    int type = 0;
    int start = 0;
    int lengthMarker = 0;
    std::string find;
};

// RadioText message element: 0x0A, dsn, psn, M = 1 + characters, flag byte (A/B), characters.
std::vector<std::uint8_t> radioTextMessage(std::string_view rdsChars, int abFlag,
                                           std::uint8_t dsn = 0, std::uint8_t psn = 0);

// The five ODA data bytes d0..d4 of an RT+ message (markers and types are masked to their widths).
std::vector<std::uint8_t> rtPlusData(const RtPlusTag& tag1, const RtPlusTag& tag2, int itemToggle,
                                     int itemRunning);

// ODA data message element: 0x46, 0x06, application id (2 bytes), 0x00, d0..d4.
std::vector<std::uint8_t> rtPlusMessage(const RtPlusTag& tag1, const RtPlusTag& tag2,
                                        int itemToggle, int itemRunning,
                                        std::uint16_t appId = kRtPlusAppId);

// CRC-16 CCITT of a UECP frame body (initial 0xFFFF, polynomial 0x1021, result inverted).
std::uint16_t uecpCrc(const std::uint8_t* data, std::size_t size);

// A complete UECP frame as it travels: 0xFE, then address (2), sequence counter, message field
// length, the messages and the CRC (2), stuffed (0xFD/0xFE/0xFF as 0xFD 0x00/0x01/0x02), then 0xFF.
// Throws std::invalid_argument when the message field exceeds 255 bytes.
std::vector<std::uint8_t> uecpFrame(const std::vector<std::uint8_t>& messages,
                                    std::uint8_t sequence, std::uint16_t address = 0);

// Writes an ancillary tail into a frame of `length` bytes: 0xFD last, the count before it, and the
// RDS bytes (in stream order) backwards below the count. The caller keeps rds.size() <= 255 and
// rds.size() + 2 <= length.
void writeAncillaryTail(std::uint8_t* frame, std::size_t length,
                        const std::vector<std::uint8_t>& rds);

// ---------------------------------------------------------------------------------------------
// Events

enum class EventKind {
    RadioText, // RadioText message
    RtPlus,    // RT+ ODA message (any application id)
    Message,   // raw message element bytes, placed in a UECP frame like the others
    RdsBytes,  // raw bytes put into the RDS byte stream as they are: no framing, no stuffing
};

// A message to send. It is queued at the first audio frame whose start play time (the nominal
// sum of all earlier frame durations) is at or after timeMs, and sent at up to rdsBytesPerFrame
// bytes per frame behind whatever is queued before it. Messages queued for the same time share
// one UECP frame while its message field has room (see AudioOptions::pack).
struct Event {
    EventKind kind = EventKind::RadioText;
    std::int64_t timeMs = 0;
    std::int64_t everyMs = 0;  // > 0: queued again every everyMs
    std::int64_t untilMs = -1; // repeats stop before this time; -1: until the end (or loop)

    // RadioText: RDS character codes (see rdsFromUtf8); more than 64 are cut to 64.
    std::string text;
    bool pad = false; // pad with spaces to 64 characters
    bool cr = false;  // end with 0x0D when shorter than 64 characters (before any padding)
    int abFlag = -1;  // -1: flips whenever the text differs from the previous RadioText
    std::uint8_t dsn = 0;
    std::uint8_t psn = 0;

    // RT+
    RtPlusTag tag1;
    RtPlusTag tag2;
    int itemToggle = -1; // -1: flips whenever the tagged texts or types change (first item 0)
    int itemRunning = 1;
    std::uint16_t appId = kRtPlusAppId;

    // Message, RdsBytes
    std::vector<std::uint8_t> bytes;
};

Event radioText(std::int64_t timeMs, std::string_view utf8);
Event rtPlus(std::int64_t timeMs, RtPlusTag tag1, RtPlusTag tag2 = {});
Event rawMessage(std::int64_t timeMs, std::vector<std::uint8_t> bytes);
Event rawRdsBytes(std::int64_t timeMs, std::vector<std::uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Scripts (format documented at the top of Script.cpp and in `rdsgen --help`)

// Near-silence in place of the music (the same music 60 dB down, as between two songs): the audio
// frames whose nominal start play time lies in [timeMs, timeMs + durationMs), repeated every
// everyMs before untilMs like an event.
struct Silence {
    std::int64_t timeMs = 0;
    std::int64_t durationMs = 0;
    std::int64_t everyMs = 0;
    std::int64_t untilMs = -1;
};

// True when a frame starting at this nominal play time is silent; loopMs > 0 repeats the
// silences with that period (those at or after it are dropped).
bool inSilence(const std::vector<Silence>& silences, std::int64_t loopMs, std::int64_t timeMs);

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Script {
    std::vector<Event> events;
    std::vector<Silence> silences;
    std::int64_t endMs = 0; // from an "end" line: default length and loop period; 0 = none
};

Script parseScript(std::string_view text); // throws ScriptError ("line N: ...")
Script loadScript(const std::string& path);

// Parses [[H:]M:]S[.fff] or plain seconds into milliseconds; -1 when malformed.
std::int64_t parseTime(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Recordings

enum class Codec {
    Mp2, // MPEG-1 Layer II (libtwolame), RDS in the ancillary tail
    Aac, // AAC (libavcodec), RDS in a data stream element of each raw data block
};

struct AudioOptions {
    int sampleRate = 48000; // MP2: 48000, 44100 or 32000; AAC: any AAC rate
    int bitrateKbps = 192;  // a Layer II rate allowed for the mode; for AAC any the encoder takes
    bool mono = false;
    bool crc = false;         // MPEG CRC protection
    int rdsBytesPerFrame = 8; // RDS bytes per frame at most (2..253; AAC 2..510)
    bool rds = true;          // false: plain audio, no ancillary tail and no messages
    bool idleMarker = true;   // frames with nothing to send still end with count 0 and 0xFD
    bool pack = true;         // events queued for the same time share one UECP frame
    std::uint16_t uecpAddress = 0;

    Codec codec = Codec::Mp2;
    // AAC
    int aacProfile = 2;         // object type: 1 Main, 2 LC, 4 LTP
    bool dseFirst = false;      // the DSE as the block's first element instead of before ID_END
    bool fillAfterDse = false;  // a FIL element (fill data) right behind the DSE
    int latmVersion = 0;        // TS with LATM: audioMuxVersion 0 or 1
    int latmConfigInterval = 8; // TS with LATM: the StreamMuxConfig in every n-th frame
};

// One audio stream with its RDS: the whole content of an .mp2 file, or one program of a TS.
struct Program {
    std::uint16_t pid = 257;        // TS: audio PID (32..8190)
    std::string name;               // TS: service name (UTF-8) for the SDT and the companion file
    std::uint8_t streamType = 0x03; // TS: 0x03 (MPEG-1 audio) or 0x04 (MPEG-2 audio); for
                                    // AAC 0x0F (ADTS) or 0x11 (LATM in LOAS)
    AudioOptions audio;
    std::vector<Event> events;
    std::vector<Silence> silences;
    std::int64_t loopMs =
        0; // > 0: the events repeat with this period (events at or after it are dropped)
};

struct Length {
    std::int64_t durationMs = 180000; // frames are written until this nominal play time is reached
    std::uint64_t minBytes = 0;       // > 0: instead write until the file has at least this size
};

struct PacketFault {
    std::uint16_t pid = 0;
    std::int64_t index = 0; // counts the packets of that PID from 0, as generated
};

struct FrameFault {
    std::uint16_t pid = 0; // TS: the program's PID; ignored for .mp2
    std::int64_t frame = -1;
};

// Injected faults. The reported times and statuses take them into account as follows:
// - a frame counts towards play time when all its bytes reach a reader and its header is valid;
//   AAC play time is (frames so far * 1024 * 1000) div rate;
// - a damaged AAC block loses the messages whose bytes it carries (a reader also drops the UECP
//   frame it was in the middle of) but counts towards play time;
// - a dropped packet loses every frame of its PES that is not complete before that packet (a
//   reader drops data until the next PES start); messages carried by a lost frame are Lost;
// - a corrupt header frame carries no RDS bytes and adds no play time; a reader is assumed to
//   resynchronise at the next frame;
// - garbage adds no play time; a reader is assumed to find the first frame behind it;
// - truncation loses the frames (.mp2) or TS packets that do not end inside the file.
// A reader's own habit of leaving the end of a file unread is not modelled: compare endOffset.
struct Faults {
    std::vector<PacketFault> dropPackets;   // TS: leave the packet out
    std::vector<PacketFault> repeatPackets; // TS: write the packet twice (same continuity counter)
    std::vector<FrameFault> corruptHeaders; // frame header gets bit-rate index 15; carries no RDS
    std::vector<FrameFault> damagedBlocks;  // AAC: the block's RDS bytes go out in a block that no
                                            // reader can walk; the frame still plays
    int garbageBytes = 0;                   // .mp2: before the first frame; TS: at the start of
                                            // each program's first PES payload (never 0xFF)
    std::int64_t truncateAt = -1;           // cut the file after this many bytes
    FrameFault truncateMidFrame;            // cut the file in the middle of this frame (TS: in
                                            // the middle of the packet holding its middle byte)
};

struct TsOptions {
    int framesPerPes = 2;
    bool pesLengthZero = false; // PES packet length 0 in every audio PES header
    int tableIntervalMs = 100;  // PAT and PMTs; the SDT every tenth time
    std::uint16_t dataPid = 0;  // > 0: add a private-data PID (stream id 0xBD, stream type 0x06)
    bool pcr = true;            // PCR in the first packet of every PES (PCR PID = audio PID)
    bool companion = true;      // writeTs also writes the companion file "<name>.txt"
    std::uint16_t transportStreamId = 1;
};

enum class Status {
    Ok,        // a receiver reports it (at timeMs)
    Ignored,   // a receiver takes it in but reports nothing: an ODA message of another
               // application, RT+ before any non-empty RadioText, or an RT+ tag whose
               // start + length marker - 1 reaches 63 (markers 0 0 are a dummy tag: accepted)
    Lost,      // an injected fault destroys it
    Unchecked, // raw bytes, or messages behind a raw message in the same UECP frame
};

// One message of the recording, in the order a receiver takes it in (per program).
struct SentMessage {
    std::uint16_t pid = 0; // 0 in an .mp2
    EventKind kind = EventKind::RadioText;
    Status status = Status::Ok;
    std::int64_t queuedMs = 0;   // the event time it was sent for
    std::int64_t timeMs = 0;     // play time at which the message is complete
    std::int64_t firstFrame = 0; // audio frames (index in the program's stream) that carry it
    std::int64_t frame = 0;      // the frame with the stop byte
    std::uint64_t endOffset = 0; // file offset just past the data a reader needs for it: the
                                 // end of that frame (.mp2) or of its last TS packet
    std::string text;            // RadioText: as a receiver shows it (Windows-1252)
    RtPlusTag tag1, tag2;        // RT+: as sent (markers resolved)
    int itemToggle = 0;
    int itemRunning = 0;
    std::uint16_t appId = 0;
    // RT+ (Ok): the tag texts, cut by the markers from the RadioText's characters as sent and
    // then cleaned like a received RadioText (Windows-1252).
    std::string tag1Text, tag2Text;
    std::vector<std::uint8_t> bytes; // the message element, or the raw RDS bytes
};

struct ProgramResult {
    std::uint16_t pid = 0;
    std::int64_t frames = 0;     // audio frames generated
    std::int64_t playTimeMs = 0; // play time of all frames a receiver walks
};

struct Result {
    std::vector<SentMessage> messages; // grouped by program, each in stream order
    std::vector<ProgramResult> programs;
    std::uint64_t bytes = 0;        // file size
    std::vector<std::uint8_t> data; // the recording (makeMp2/makeTs only)
};

// Write a recording to a file (large buffered writes, audio encoded once per configuration).
// Throw std::runtime_error on bad options, script references (an RT+ `find` text that is not in
// the RadioText) or I/O errors.
Result writeMp2(const std::string& path, const Program& program, const Length& length,
                const Faults& faults = {});
Result writeTs(const std::string& path, const std::vector<Program>& programs, const Length& length,
               const TsOptions& options = {}, const Faults& faults = {});

// An .aac file: ADTS frames of AAC with RDS in data stream elements (Program::audio.codec is
// taken as AAC).
Result writeAac(const std::string& path, const Program& program, const Length& length,
                const Faults& faults = {});

// The same, kept in memory (Result::data).
Result makeAac(const Program& program, const Length& length, const Faults& faults = {});
Result makeMp2(const Program& program, const Length& length, const Faults& faults = {});
Result makeTs(const std::vector<Program>& programs, const Length& length,
              const TsOptions& options = {}, const Faults& faults = {});

// Companion file of a TS: the path without its last three characters plus ".txt", one section
// per program ("[ChannelN]", "Name=...", "Audio=PID=MPEG"), Windows-1252, CR LF.
std::string companionPath(const std::string& tsPath);
void writeCompanion(const std::string& tsPath, const std::vector<Program>& programs);

// Manifest: one tab-separated line per message (format documented in Results.cpp and --help).
std::string manifestText(const Result& result);
void writeManifest(const std::string& path, const Result& result);

std::string statusName(Status status);
std::string kindName(const SentMessage& message); // rt, rtplus, oda, msg, rds

} // namespace quillon::rdsgen
