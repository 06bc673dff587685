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
std::string Cp1252FromUtf8(std::string_view utf8);
std::string Utf8FromCp1252(std::string_view cp1252);

// UTF-8 to RDS character codes: 0x00-0x7F pass unchanged, other characters take the code whose
// receiver translation gives them (ä 0x91, ö 0x97, ü 0x99, ß 0x8D, é 0x82, € 0xA9, ...); characters
// that no code gives become '?'.
std::string RdsFromUtf8(std::string_view utf8);

// The Windows-1252 character a receiver shows for an RDS code of 0x80 or above.
char Cp1252FromRds(std::uint8_t code);

// The RadioText a receiver shows for these RDS characters, in Windows-1252: 0x0D ends the text,
// 0x1F vanishes, other control codes become spaces, leading/trailing spaces are trimmed and runs
// of spaces collapse to one.
std::string ReceivedRadioText(std::string_view rdsChars);

// RT+ content types: code 0..63 <-> name as the list shows it ("ItemTitle", "InfoNews", "empty3").
// ContentTypeCode accepts those names case-insensitively, with or without the "rtp" prefix, the
// aliases "title", "artist" and "album", and decimal codes; it returns -1 for anything else.
int ContentTypeCode(std::string_view name);
std::string ContentTypeName(int code);

// ---------------------------------------------------------------------------------------------
// Messages and UECP framing (building blocks, also useful for hand-made decoder inputs)

inline constexpr std::uint16_t kRtPlusAppId = 0x4BD7;

// One RT+ tag. The markers are the values as broadcast: LengthMarker is the number of characters
// minus one (6 bits in tag 1, 5 bits in tag 2). When `Find` is set (UTF-8), Start and
// LengthMarker are taken from its first occurrence in the RadioText sent last on this program.
struct TRtPlusTag {
    int Type = 0;
    int Start = 0;
    int LengthMarker = 0;
    std::string Find;
};

// RadioText message element: 0x0A, dsn, psn, M = 1 + characters, flag byte (A/B), characters.
std::vector<std::uint8_t> RadioTextMessage(std::string_view rdsChars, int abFlag,
                                           std::uint8_t dsn = 0, std::uint8_t psn = 0);

// The five ODA data bytes d0..d4 of an RT+ message (markers and types are masked to their widths).
std::vector<std::uint8_t> RtPlusData(const TRtPlusTag& tag1, const TRtPlusTag& tag2, int itemToggle,
                                     int itemRunning);

// ODA data message element: 0x46, 0x06, application id (2 bytes), 0x00, d0..d4.
std::vector<std::uint8_t> RtPlusMessage(const TRtPlusTag& tag1, const TRtPlusTag& tag2,
                                        int itemToggle, int itemRunning,
                                        std::uint16_t appId = kRtPlusAppId);

// CRC-16 CCITT of a UECP frame body (initial 0xFFFF, polynomial 0x1021, result inverted).
std::uint16_t UecpCrc(const std::uint8_t* data, std::size_t size);

// A complete UECP frame as it travels: 0xFE, then address (2), sequence counter, message field
// length, the messages and the CRC (2), stuffed (0xFD/0xFE/0xFF as 0xFD 0x00/0x01/0x02), then 0xFF.
// Throws std::invalid_argument when the message field exceeds 255 bytes.
std::vector<std::uint8_t> UecpFrame(const std::vector<std::uint8_t>& messages,
                                    std::uint8_t sequence, std::uint16_t address = 0);

// Writes an ancillary tail into a frame of `length` bytes: 0xFD last, the count before it, and the
// RDS bytes (in stream order) backwards below the count. The caller keeps rds.size() <= 255 and
// rds.size() + 2 <= length.
void WriteAncillaryTail(std::uint8_t* frame, std::size_t length,
                        const std::vector<std::uint8_t>& rds);

// ---------------------------------------------------------------------------------------------
// Events

enum class TEventKind {
    RadioText, // RadioText message
    RtPlus,    // RT+ ODA message (any application id)
    Message,   // raw message element bytes, placed in a UECP frame like the others
    RdsBytes,  // raw bytes put into the RDS byte stream as they are: no framing, no stuffing
};

// A message to send. It is queued at the first audio frame whose start play time (the nominal
// sum of all earlier frame durations) is at or after TimeMs, and sent at up to RdsBytesPerFrame
// bytes per frame behind whatever is queued before it. Messages queued for the same time share
// one UECP frame while its message field has room (see TAudioOptions::Pack).
struct TEvent {
    TEventKind Kind = TEventKind::RadioText;
    std::int64_t TimeMs = 0;
    std::int64_t EveryMs = 0;  // > 0: queued again every EveryMs
    std::int64_t UntilMs = -1; // repeats stop before this time; -1: until the end (or loop)

    // RadioText: RDS character codes (see RdsFromUtf8); more than 64 are cut to 64.
    std::string Text;
    bool Pad = false; // pad with spaces to 64 characters
    bool Cr = false;  // end with 0x0D when shorter than 64 characters (before any padding)
    int AbFlag = -1;  // -1: flips whenever the text differs from the previous RadioText
    std::uint8_t Dsn = 0;
    std::uint8_t Psn = 0;

    // RT+
    TRtPlusTag Tag1;
    TRtPlusTag Tag2;
    int ItemToggle = -1; // -1: flips whenever the tagged texts or types change (first item 0)
    int ItemRunning = 1;
    std::uint16_t AppId = kRtPlusAppId;

    // Message, RdsBytes
    std::vector<std::uint8_t> Bytes;
};

TEvent RadioText(std::int64_t timeMs, std::string_view utf8);
TEvent RtPlus(std::int64_t timeMs, TRtPlusTag tag1, TRtPlusTag tag2 = {});
TEvent RawMessage(std::int64_t timeMs, std::vector<std::uint8_t> bytes);
TEvent RawRdsBytes(std::int64_t timeMs, std::vector<std::uint8_t> bytes);

// ---------------------------------------------------------------------------------------------
// Scripts (format documented at the top of Script.cpp and in `rdsgen --help`)

// Near-silence in place of the music (the same music 60 dB down, as between two songs): the audio
// frames whose nominal start play time lies in [TimeMs, TimeMs + DurationMs), repeated every
// EveryMs before UntilMs like an event.
struct TSilence {
    std::int64_t TimeMs = 0;
    std::int64_t DurationMs = 0;
    std::int64_t EveryMs = 0;
    std::int64_t UntilMs = -1;
};

// True when a frame starting at this nominal play time is silent; LoopMs > 0 repeats the
// silences with that period (those at or after it are dropped).
bool InSilence(const std::vector<TSilence>& silences, std::int64_t loopMs, std::int64_t timeMs);

struct TScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TScript {
    std::vector<TEvent> Events;
    std::vector<TSilence> Silences;
    std::int64_t EndMs = 0; // from an "end" line: default length and loop period; 0 = none
};

TScript ParseScript(std::string_view text); // throws TScriptError ("line N: ...")
TScript LoadScript(const std::string& path);

// Parses [[H:]M:]S[.fff] or plain seconds into milliseconds; -1 when malformed.
std::int64_t ParseTime(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Recordings

enum class TCodec {
    Mp2, // MPEG-1 Layer II (libtwolame), RDS in the ancillary tail
    Aac, // AAC (libavcodec), RDS in a data stream element of each raw data block
};

struct TAudioOptions {
    int SampleRate = 48000; // MP2: 48000, 44100 or 32000; AAC: any AAC rate
    int BitrateKbps = 192;  // a Layer II rate allowed for the mode; for AAC any the encoder takes
    bool Mono = false;
    bool Crc = false;         // MPEG CRC protection
    int RdsBytesPerFrame = 8; // RDS bytes per frame at most (2..253; AAC 2..510)
    bool Rds = true;          // false: plain audio, no ancillary tail and no messages
    bool IdleMarker = true;   // frames with nothing to send still end with count 0 and 0xFD
    bool Pack = true;         // events queued for the same time share one UECP frame
    std::uint16_t UecpAddress = 0;

    TCodec Codec = TCodec::Mp2;
    // AAC
    int AacProfile = 2;         // object type: 1 Main, 2 LC, 4 LTP
    bool DseFirst = false;      // the DSE as the block's first element instead of before ID_END
    bool FillAfterDse = false;  // a FIL element (fill data) right behind the DSE
    int LatmVersion = 0;        // TS with LATM: audioMuxVersion 0 or 1
    int LatmConfigInterval = 8; // TS with LATM: the StreamMuxConfig in every n-th frame
};

// One audio stream with its RDS: the whole content of an .mp2 file, or one program of a TS.
struct TProgram {
    std::uint16_t Pid = 257;        // TS: audio PID (32..8190)
    std::string Name;               // TS: service name (UTF-8) for the SDT and the companion file
    std::uint8_t StreamType = 0x03; // TS: 0x03 (MPEG-1 audio) or 0x04 (MPEG-2 audio); for
                                    // AAC 0x0F (ADTS) or 0x11 (LATM in LOAS)
    TAudioOptions Audio;
    std::vector<TEvent> Events;
    std::vector<TSilence> Silences;
    std::int64_t LoopMs =
        0; // > 0: the events repeat with this period (events at or after it are dropped)
};

struct TLength {
    std::int64_t DurationMs = 180000; // frames are written until this nominal play time is reached
    std::uint64_t MinBytes = 0;       // > 0: instead write until the file has at least this size
};

struct TPacketFault {
    std::uint16_t Pid = 0;
    std::int64_t Index = 0; // counts the packets of that PID from 0, as generated
};

struct TFrameFault {
    std::uint16_t Pid = 0; // TS: the program's PID; ignored for .mp2
    std::int64_t Frame = -1;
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
// A reader's own habit of leaving the end of a file unread is not modelled: compare EndOffset.
struct TFaults {
    std::vector<TPacketFault> DropPackets;   // TS: leave the packet out
    std::vector<TPacketFault> RepeatPackets; // TS: write the packet twice (same continuity counter)
    std::vector<TFrameFault> CorruptHeaders; // frame header gets bit-rate index 15; carries no RDS
    std::vector<TFrameFault> DamagedBlocks;  // AAC: the block's RDS bytes go out in a block that no
                                             // reader can walk; the frame still plays
    int GarbageBytes = 0;                    // .mp2: before the first frame; TS: at the start of
                                             // each program's first PES payload (never 0xFF)
    std::int64_t TruncateAt = -1;            // cut the file after this many bytes
    TFrameFault TruncateMidFrame;            // cut the file in the middle of this frame (TS: in
                                             // the middle of the packet holding its middle byte)
};

struct TTsOptions {
    int FramesPerPes = 2;
    bool PesLengthZero = false; // PES packet length 0 in every audio PES header
    int TableIntervalMs = 100;  // PAT and PMTs; the SDT every tenth time
    std::uint16_t DataPid = 0;  // > 0: add a private-data PID (stream id 0xBD, stream type 0x06)
    bool Pcr = true;            // PCR in the first packet of every PES (PCR PID = audio PID)
    bool Companion = true;      // WriteTs also writes the companion file "<name>.txt"
    std::uint16_t TransportStreamId = 1;
};

enum class TStatus {
    Ok,        // a receiver reports it (at TimeMs)
    Ignored,   // a receiver takes it in but reports nothing: an ODA message of another
               // application, RT+ before any non-empty RadioText, or an RT+ tag whose
               // start + length marker - 1 reaches 63 (markers 0 0 are a dummy tag: accepted)
    Lost,      // an injected fault destroys it
    Unchecked, // raw bytes, or messages behind a raw message in the same UECP frame
};

// One message of the recording, in the order a receiver takes it in (per program).
struct TSentMessage {
    std::uint16_t Pid = 0; // 0 in an .mp2
    TEventKind Kind = TEventKind::RadioText;
    TStatus Status = TStatus::Ok;
    std::int64_t QueuedMs = 0;   // the event time it was sent for
    std::int64_t TimeMs = 0;     // play time at which the message is complete
    std::int64_t FirstFrame = 0; // audio frames (index in the program's stream) that carry it
    std::int64_t Frame = 0;      // the frame with the stop byte
    std::uint64_t EndOffset = 0; // file offset just past the data a reader needs for it: the
                                 // end of that frame (.mp2) or of its last TS packet
    std::string Text;            // RadioText: as a receiver shows it (Windows-1252)
    TRtPlusTag Tag1, Tag2;       // RT+: as sent (markers resolved)
    int ItemToggle = 0;
    int ItemRunning = 0;
    std::uint16_t AppId = 0;
    // RT+ (Ok): the tag texts, cut by the markers from the RadioText's characters as sent and
    // then cleaned like a received RadioText (Windows-1252).
    std::string Tag1Text, Tag2Text;
    std::vector<std::uint8_t> Bytes; // the message element, or the raw RDS bytes
};

struct TProgramResult {
    std::uint16_t Pid = 0;
    std::int64_t Frames = 0;     // audio frames generated
    std::int64_t PlayTimeMs = 0; // play time of all frames a receiver walks
};

struct TResult {
    std::vector<TSentMessage> Messages; // grouped by program, each in stream order
    std::vector<TProgramResult> Programs;
    std::uint64_t Bytes = 0;        // file size
    std::vector<std::uint8_t> Data; // the recording (MakeMp2/MakeTs only)
};

// Write a recording to a file (large buffered writes, audio encoded once per configuration).
// Throw std::runtime_error on bad options, script references (an RT+ `Find` text that is not in
// the RadioText) or I/O errors.
TResult WriteMp2(const std::string& path, const TProgram& program, const TLength& length,
                 const TFaults& faults = {});
TResult WriteTs(const std::string& path, const std::vector<TProgram>& programs,
                const TLength& length, const TTsOptions& options = {}, const TFaults& faults = {});

// An .aac file: ADTS frames of AAC with RDS in data stream elements (TProgram::Audio.Codec is
// taken as AAC).
TResult WriteAac(const std::string& path, const TProgram& program, const TLength& length,
                 const TFaults& faults = {});

// The same, kept in memory (TResult::Data).
TResult MakeAac(const TProgram& program, const TLength& length, const TFaults& faults = {});
TResult MakeMp2(const TProgram& program, const TLength& length, const TFaults& faults = {});
TResult MakeTs(const std::vector<TProgram>& programs, const TLength& length,
               const TTsOptions& options = {}, const TFaults& faults = {});

// Companion file of a TS: the path without its last three characters plus ".txt", one section
// per program ("[ChannelN]", "Name=...", "Audio=PID=MPEG"), Windows-1252, CR LF.
std::string CompanionPath(const std::string& tsPath);
void WriteCompanion(const std::string& tsPath, const std::vector<TProgram>& programs);

// Manifest: one tab-separated line per message (format documented in Results.cpp and --help).
std::string ManifestText(const TResult& result);
void WriteManifest(const std::string& path, const TResult& result);

std::string StatusName(TStatus status);
std::string KindName(const TSentMessage& message); // rt, rtplus, oda, msg, rds

} // namespace quillon::rdsgen
