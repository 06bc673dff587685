// Transport stream recordings: several audio programs as PES in 188-byte packets, interleaved by
// time, with PAT, PMT and SDT repeated, an optional private-data PID and packet-level faults.
#include "tools/rdsgen/AacFrames.h"
#include "tools/rdsgen/AudioCycle.h"
#include "tools/rdsgen/FaultPlan.h"
#include "tools/rdsgen/OutputSink.h"
#include "tools/rdsgen/RdsScheduler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace quillon::rdsgen {
namespace {

using namespace detail;

// Everything goes out in packets of this size: a 4-byte header and 184 bytes shared by adaptation
// field and payload. The literal 184 in BuildPes and WriteAudioPacket depends on it.
constexpr std::size_t kPacket = 188;
constexpr std::int64_t kClock = 90000;        // PTS ticks per second
constexpr std::int64_t kFirstPts = kClock;    // audio starts at PTS 1 s
// With audio starting at 90000 ticks and a lead of 30000, the first PCR base is 60000. Run starts
// its table clock at that same value.
constexpr std::int64_t kPcrLead = kClock / 3; // PCR runs this far ahead of the PTS
constexpr std::uint16_t kSdtPid = 0x11;
constexpr std::uint8_t kStreamAdts = 0x0F;
constexpr std::uint8_t kStreamLatm = 0x11;

// Bitwise CRC as PSI sections need it: most significant bit first, register preset to all ones, no
// final inversion.
std::uint32_t Crc32Mpeg(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void Put16(std::vector<std::uint8_t>& v, unsigned value) {
    v.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    v.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Completes a PSI section: fills in section_length (low bits of bytes 1-2) and appends the CRC.
std::vector<std::uint8_t> FinishSection(std::vector<std::uint8_t> s) {
    // The length counts what follows byte 2, including the four CRC bytes still to come. A PAT
    // with one program is 12 bytes here, so the field becomes 13 and the finished section is 16
    // bytes.
    const std::size_t length = s.size() - 3 + 4;
    s[1] = static_cast<std::uint8_t>((s[1] & 0xF0) | (length >> 8));
    s[2] = static_cast<std::uint8_t>(length & 0xFF);
    // The CRC covers the length field, so it can only be computed after bytes 1 and 2 are patched.
    const std::uint32_t crc = Crc32Mpeg(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

// DVB text: plain when ASCII, else with the ISO 8859-1 selector.
std::vector<std::uint8_t> DvbText(const std::string& utf8) {
    const std::string text = Cp1252FromUtf8(utf8);
    std::vector<std::uint8_t> out;
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // The three selector bytes count towards the text length, so a single "é" becomes four bytes:
    // 10 00 01 E9.
    if (!ascii) out = {0x10, 0x00, 0x01};
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Windows-1252 has printable characters at 0x80 to 0x9F where ISO 8859-1 has control
        // codes, so a euro sign, for example, turns into a question mark.
        out.push_back(b >= 0x80 && b < 0xA0 ? static_cast<std::uint8_t>('?') : b);
    }
    return out;
}

// Per-program state, carried from one PES packet to the next. Cycle or Aac is set according to the
// codec, and a non-null Aac serves as the codec test from then on. The object can be moved but not
// copied because it owns its scheduler and LATM writer.
struct TProgramState {
    const TProgram* Program = nullptr;
    const TAudioCycle* Cycle = nullptr;  // MP2
    const TAudioCycle* Quiet = nullptr;  // MP2: the program's silences
    const TAacCycle* Aac = nullptr;      // AAC
    const TAacCycle* AacQuiet = nullptr; // AAC: the program's silences
    // Stays null for ADTS; BuildPes picks the framing by testing this pointer.
    std::unique_ptr<TLoasWriter> Loas;   // AAC in LATM
    std::unique_ptr<TRdsScheduler> Scheduler;
    std::uint16_t PmtPid = 0;
    std::uint8_t StreamId = 0xC0;
    // One record per frame built so far. The size of this vector is also the index of the next
    // frame, which drives PTS, cycle position and fault lookup, so entries must not be removed.
    std::vector<TFrameRecord> Frames;
    std::int64_t PlayMs = 0; // nominal start of the next frame
    // Set by BuildPes when no further PES will be started; Run then stops asking this program for
    // data.
    bool Done = false;
    std::uint8_t Cc = 0;

    // PES being packetized
    std::vector<std::uint8_t> Pes;
    std::size_t PesPos = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> FrameEnds; // PES offset past frame, index
    // First entry of FrameEnds whose frame has not yet been marked as delivered or lost.
    std::size_t NextEnd = 0;
    bool Damaged = false;      // a packet of this PES was dropped: the rest never reaches a reader
    std::int64_t MidByte = -1; // PES offset of the middle of the TruncateMidFrame frame
    std::int64_t Pts = 0;
    std::int64_t PesTicks = 0;
    int PacketNo = 0;
    int PacketCount = 1;

    // False before the first PES and again once the current one is fully packetized, which is the
    // cue for Run to build another.
    bool Active() const { return PesPos < Pes.size(); }
    // Nominal time of the next packet, spreading the packets of a PES evenly over its duration. An
    // MP2 frame at 48 kHz lasts 2160 ticks, so if its PES takes 4 packets, packet 2 is due at Pts
    // + 1080.
    std::int64_t Key() const { return Pts + PesTicks * PacketNo / PacketCount; }
};

// Builds one transport stream. The constructor validates the input and sets up one state per
// program; Run then repeatedly picks the program whose next packet is due first and writes one
// packet of it, or tables or data that are due earlier. BuildPes fills a program's PES buffer,
// WriteAudioPacket drains it, and packets reach the sink through Emit, where drops and repeats are
// applied. The muxer keeps references to the sink, length and options and pointers into the
// program list, so these must outlive it.
class TTsMuxer {
public:
    TTsMuxer(TOutputSink& sink, const std::vector<TProgram>& programs, const TLength& length,
             const TTsOptions& options, const TFaults& faults)
        : sink_(sink), length_(length), options_(options), plan_(faults) {
        // Validation runs before any state is built; the later code relies on the 32-program limit
        // and on distinct PIDs.
        Validate(programs);
        // PMT PIDs are handed out from 0x1000 upwards, skipping those already taken. If an audio
        // program sits on 0x1000, the first PMT goes to 0x1001. The PID 0 entry also covers an
        // unset DataPid.
        std::set<std::uint16_t> used = {0, kSdtPid, options.DataPid};
        for (const TProgram& p : programs) used.insert(p.Pid);
        std::uint16_t nextPmt = 0x1000;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            auto& s = states_.emplace_back();
            s.Program = &programs[i];
            if (programs[i].Audio.Codec == TCodec::Aac) {
                s.Aac = &AacCycle(programs[i].Audio);
                if (!programs[i].Silences.empty()) s.AacQuiet = &AacQuietCycle(programs[i].Audio);
                if (programs[i].StreamType == kStreamLatm)
                    s.Loas = std::make_unique<TLoasWriter>(programs[i].Audio.LatmVersion,
                                                           programs[i].Audio.LatmConfigInterval);
            } else {
                s.Cycle = &AudioCycle(programs[i].Audio);
                if (!programs[i].Silences.empty()) s.Quiet = &QuietCycle(programs[i].Audio);
            }
            s.Scheduler = std::make_unique<TRdsScheduler>(programs[i]);
            while (used.count(nextPmt)) ++nextPmt;
            s.PmtPid = nextPmt++;
            // Audio stream ids span 0xC0 to 0xDF, hence the modulus of 32.
            s.StreamId = static_cast<std::uint8_t>(0xC0 + (i % 32));
        }
        // A negative value means no truncation; 0 is a real limit.
        if (faults.TruncateAt >= 0) sink_.Limit(static_cast<std::uint64_t>(faults.TruncateAt));
    }

    // Writes one item per pass and then re-evaluates what is due. It ends when the sink is full or
    // no program has anything left.
    TResult Run() {
        // The table clock starts a third of a second before the audio, so tables precede the first
        // audio packet. With a 100 ms interval it stands at 60000, 69000, 78000 and 87000 before
        // passing 90000, giving four rounds up front.
        std::int64_t tableTick = kFirstPts - kPcrLead;
        std::int64_t dataTick = kFirstPts;
        int tableRound = 0;
        while (!sink_.Full()) {
            // With a byte target, reaching it only prevents new PES packets. Those already begun
            // are still written to their end, so the output runs somewhat past the target.
            if (length_.MinBytes > 0 && sink_.Offset() >= length_.MinBytes) stopping_ = true;
            TProgramState* next = nullptr;
            for (auto& s : states_) {
                if (!s.Active() && !s.Done) BuildPes(s);
                // The strict comparison lets the earlier program in the list win a tie, which
                // keeps the interleaving deterministic.
                if (s.Active() && (!next || s.Key() < next->Key())) next = &s;
            }
            if (!next) break;
            // Tables win when due at the same tick as audio, whereas data packets must be strictly
            // earlier. The SDT goes along with rounds 0, 10, 20 and so on.
            if (tableTick <= next->Key()) {
                WriteTables(tableRound++ % 10 == 0);
                tableTick += options_.TableIntervalMs * kClock / 1000;
            } else if (options_.DataPid && dataTick < next->Key()) {
                WriteDataPacket();
                // One data packet per 9000 ticks, that is every 100 ms of stream time.
                dataTick += kClock / 10;
            } else {
                WriteAudioPacket(*next);
            }
        }

        TResult result;
        result.Bytes = sink_.Size();
        for (auto& s : states_) {
            auto& messages = s.Scheduler->Sent();
            result.Programs.emplace_back();
            // AAC frame records carry a duration of 0, so the sample rate is passed along for
            // them; MP2 records have their durations and get 0 here.
            FinishMessages(messages, s.Frames, result.Bytes, s.Program->Pid, result.Programs.back(),
                           s.Aac ? s.Program->Audio.SampleRate : 0);
            // Moving empties the scheduler's messages, so this has to follow FinishMessages.
            for (auto& m : messages) result.Messages.push_back(std::move(m));
        }
        return result;
    }

private:
    void Validate(const std::vector<TProgram>& programs) const {
        // 32 is also the size of pmtCc_ and the number of audio stream ids. A PAT for 32 programs
        // takes 140 bytes with its CRC and so still fits one packet.
        if (programs.empty() || programs.size() > 32)
            throw std::runtime_error("a transport stream takes 1 to 32 programs");
        std::set<std::uint16_t> pids;
        for (const TProgram& p : programs) {
            if (p.Pid < 32 || p.Pid > 8190 || p.Pid == kSdtPid)
                throw std::runtime_error("audio PID " + std::to_string(p.Pid) + " is not 32..8190");
            if (!pids.insert(p.Pid).second || p.Pid == options_.DataPid)
                throw std::runtime_error("PID " + std::to_string(p.Pid) + " used twice");
            if (p.Audio.Codec == TCodec::Aac) {
                if (p.StreamType != kStreamAdts && p.StreamType != kStreamLatm)
                    throw std::runtime_error("AAC stream type must be 0x0F or 0x11");
                if (p.Audio.LatmVersion < 0 || p.Audio.LatmVersion > 1 ||
                    p.Audio.LatmConfigInterval < 1)
                    throw std::runtime_error("LATM version must be 0 or 1, its interval positive");
            } else if (p.StreamType != 0x03 && p.StreamType != 0x04) {
                throw std::runtime_error("stream type must be 3 or 4");
            }
        }
        if (options_.DataPid != 0 && (options_.DataPid < 32 || options_.DataPid > 8190))
            throw std::runtime_error("data PID must be 32..8190");
        if (options_.FramesPerPes < 1 || options_.FramesPerPes > 30)
            throw std::runtime_error("frames per PES must be 1..30");
        if (options_.TableIntervalMs < 1)
            throw std::runtime_error("table interval must be positive");
    }

    // Writes one packet unless the fault plan drops it; returns whether it went out.
    bool Emit(std::uint16_t pid, const std::uint8_t* packet) {
        // Dropped packets are counted too, so fault plan indices refer to packets produced on this
        // PID, starting at 0, and not to those found in the output.
        const std::int64_t index = packetIndex_[pid]++;
        if (plan_.Drop(pid, index)) return false;
        sink_.Write(packet, kPacket);
        // Taken before a repeat is written, so a frame's end offset points past the first copy of
        // its last packet.
        lastEnd_ = sink_.Offset();
        if (plan_.Repeat(pid, index)) sink_.Write(packet, kPacket);
        return true;
    }

    // Sends a section that fits in one packet: 183 bytes are left after the header and pointer
    // field, and the 0xFF fill becomes the stuffing behind it. The counter belongs to the caller,
    // one per PID, and advances even if Emit drops the packet, so the reader sees a gap.
    void WriteSection(std::uint16_t pid, std::uint8_t& cc, const std::vector<std::uint8_t>& s) {
        std::array<std::uint8_t, kPacket> p;
        p.fill(0xFF);
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>(0x40 | (pid >> 8));
        p[2] = static_cast<std::uint8_t>(pid & 0xFF);
        p[3] = static_cast<std::uint8_t>(0x10 | cc);
        cc = (cc + 1) & 0x0F;
        p[4] = 0; // pointer field
        std::memcpy(p.data() + 5, s.data(), std::min(s.size(), kPacket - 5));
        Emit(pid, p.data());
    }

    void WriteTables(bool withSdt) {
        std::vector<std::uint8_t> pat = {0x00, 0xB0, 0};
        Put16(pat, options_.TransportStreamId);
        pat.insert(pat.end(), {0xC1, 0x00, 0x00});
        for (std::size_t i = 0; i < states_.size(); ++i) {
            // Program numbers are the list position plus one. The PAT, PMT and SDT must agree on
            // them, as they link a PID to its service name.
            Put16(pat, static_cast<unsigned>(i + 1));
            Put16(pat, 0xE000u | states_[i].PmtPid);
        }
        WriteSection(0, patCc_, FinishSection(std::move(pat)));

        for (std::size_t i = 0; i < states_.size(); ++i) {
            TProgramState& s = states_[i];
            std::vector<std::uint8_t> pmt = {0x02, 0xB0, 0};
            Put16(pmt, static_cast<unsigned>(i + 1));
            pmt.insert(pmt.end(), {0xC1, 0x00, 0x00});
            // PID 0x1FFF declares that the program has no PCR. WriteAudioPacket checks the same
            // option before adding one, so the table and the packets agree.
            Put16(pmt, 0xE000u | (options_.Pcr ? s.Program->Pid : 0x1FFFu));
            Put16(pmt, 0xF000u);
            pmt.push_back(s.Program->StreamType);
            Put16(pmt, 0xE000u | s.Program->Pid);
            // Six descriptor bytes follow: tag, length and the four-byte language body.
            Put16(pmt, 0xF000u | 6);
            pmt.insert(pmt.end(), {0x0A, 0x04, 'd', 'e', 'u', 0x00}); // ISO 639 language
            // The data PID is announced in the first program's PMT only, as private PES data (type
            // 0x06).
            if (i == 0 && options_.DataPid) {
                pmt.push_back(0x06);
                Put16(pmt, 0xE000u | options_.DataPid);
                Put16(pmt, 0xF000u);
            }
            WriteSection(s.PmtPid, pmtCc_[i], FinishSection(std::move(pmt)));
        }

        if (!withSdt) return;
        std::vector<std::uint8_t> sdt = {0x42, 0xF0, 0};
        Put16(sdt, options_.TransportStreamId);
        sdt.insert(sdt.end(), {0xC1, 0x00, 0x00});
        Put16(sdt, 1); // original network id
        sdt.push_back(0xFF);
        const std::vector<std::uint8_t> provider = DvbText("rdsgen");
        for (std::size_t i = 0; i < states_.size(); ++i) {
            const std::vector<std::uint8_t> name = DvbText(states_[i].Program->Name);
            Put16(sdt, static_cast<unsigned>(i + 1));
            sdt.push_back(0xFC);
            // Covers the whole descriptor: tag and length, then service type, two text lengths and
            // the texts. For the name "Radio" it is 2 + 3 + 6 + 5 = 16, the descriptor's own
            // length is 14, and the entry takes 21 bytes.
            const std::size_t loop = 2 + 3 + provider.size() + name.size();
            Put16(sdt, 0x8000u | static_cast<unsigned>(loop)); // running
            sdt.push_back(0x48);
            sdt.push_back(static_cast<std::uint8_t>(loop - 2));
            sdt.push_back(0x02); // digital radio sound service
            sdt.push_back(static_cast<std::uint8_t>(provider.size()));
            sdt.insert(sdt.end(), provider.begin(), provider.end());
            sdt.push_back(static_cast<std::uint8_t>(name.size()));
            sdt.insert(sdt.end(), name.begin(), name.end());
        }
        // An SDT that does not fit one packet is left out entirely and its counter stays put. With
        // 11 fixed bytes and 21 per five-letter name, eight programs come to exactly 183 bytes
        // with the CRC; a ninth would suppress the table.
        if (sdt.size() + 4 <= kPacket - 5)
            WriteSection(kSdtPid, sdtCc_, FinishSection(std::move(sdt)));
    }

    void WriteDataPacket() {
        static const char text[] = "rdsgen private data: not audio, no RDS. ";
        std::array<std::uint8_t, kPacket> p;
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>(0x40 | (options_.DataPid >> 8));
        p[2] = static_cast<std::uint8_t>(options_.DataPid & 0xFF);
        p[3] = static_cast<std::uint8_t>(0x10 | dataCc_);
        dataCc_ = (dataCc_ + 1) & 0x0F;
        // A complete private_stream_1 PES without a PTS in a single packet. Its length field is
        // 178, the bytes after the six-byte PES start, so no stuffing is needed.
        const std::uint8_t head[] = {0x00, 0x00, 0x01, 0xBD, 0x00, kPacket - 4 - 6,
                                     0x80, 0x00, 0x00};
        std::memcpy(p.data() + 4, head, sizeof head);
        // The text starts at packet byte 13, hence the offset; the modulus leaves out the
        // terminating zero.
        for (std::size_t i = 4 + sizeof head; i < kPacket; ++i)
            p[i] = static_cast<std::uint8_t>(text[(i - 13) % (sizeof text - 1)]);
        Emit(options_.DataPid, p.data());
    }

    // Collects up to FramesPerPes frames into s.Pes and prepares the bookkeeping WriteAudioPacket
    // needs, or marks the program done. It may only run when the previous PES is used up, since it
    // overwrites the buffer and resets the positions.
    void BuildPes(TProgramState& s) {
        const TProgram& prog = *s.Program;
        const bool first = s.Frames.empty();
        // DurationMs counts only when no byte target is set. The test is repeated between frames,
        // so the last PES may hold fewer frames than configured.
        const auto finished = [&] {
            return stopping_ || (length_.MinBytes == 0 && s.PlayMs >= length_.DurationMs);
        };
        if (finished() || sink_.Full()) {
            s.Done = true;
            return;
        }
        // Reserves the 14 header bytes, which are filled in last because the length is not known
        // until the frames are in.
        s.Pes.assign(14, 0);
        s.FrameEnds.clear();
        s.NextEnd = 0;
        s.Damaged = false;
        s.MidByte = -1;
        s.PesPos = 0;
        s.PacketNo = 0;
        // Garbage goes once per program, ahead of its first frame. Frame offsets are taken after
        // it, so they stay correct.
        if (first) {
            const auto junk = plan_.Garbage();
            s.Pes.insert(s.Pes.end(), junk.begin(), junk.end());
        }
        const auto firstFrame = static_cast<std::int64_t>(s.Frames.size());
        const std::int64_t frameSamples = s.Aac ? 1024 : 1152;
        const int rate = prog.Audio.SampleRate;
        // Computed from the frame index instead of summed, so rounding does not build up. At 44.1
        // kHz an MP2 frame lasts 2351.02 ticks; after 1000 frames the sum of whole ticks would lag
        // by 20.
        s.Pts = kFirstPts + firstFrame * frameSamples * kClock / rate;
        const std::vector<std::uint8_t> none;
        for (int k = 0; k < options_.FramesPerPes && !(k > 0 && finished()); ++k) {
            const auto i = static_cast<std::int64_t>(s.Frames.size());
            const std::size_t at = s.Pes.size();
            std::uint8_t flags = 0;
            if (s.Aac) {
                const bool damaged = plan_.Damaged(prog.Pid, i);
                const std::vector<std::uint8_t>& rds =
                    prog.Audio.Rds ? s.Scheduler->TakeBytes(i, s.PlayMs, false) : none;
                const std::vector<std::uint8_t> block = AacBlock(
                    AacCycleAt(*s.Aac, s.AacQuiet, prog, s.PlayMs), prog.Audio, i, rds, damaged);
                const std::vector<std::uint8_t> frame =
                    s.Loas ? s.Loas->Frame(*s.Aac, block) : AdtsFrame(*s.Aac, block);
                s.Pes.insert(s.Pes.end(), frame.begin(), frame.end());
                if (damaged) flags = kFrameDamaged;
                s.Frames.push_back({0, 0, flags});
                // AAC frames do not last whole milliseconds (21.33 at 48 kHz), so the start is
                // derived from the index; the MP2 branch adds up the cycle's per-frame durations.
                s.PlayMs = AacFrameStartMs(i + 1, rate);
            } else {
                const std::size_t c = static_cast<std::size_t>(i) % s.Cycle->Size();
                const std::size_t size = s.Cycle->Lengths[c];
                // The size comes from the normal cycle even when CycleFrame picks a silent frame,
                // so both cycles must have equal frame lengths at the same position.
                const std::uint8_t* audio = CycleFrame(*s.Cycle, s.Quiet, prog, c, s.PlayMs);
                s.Pes.insert(s.Pes.end(), audio, audio + size);
                const bool corrupt = plan_.Corrupt(prog.Pid, i);
                // Works on the copy in the PES buffer, leaving the shared cycle unchanged. The
                // pointer is taken after the insert, which may have reallocated the buffer.
                if (prog.Audio.Rds)
                    s.Scheduler->FillFrame(i, s.PlayMs, s.Pes.data() + at, size, corrupt);
                // Sets the bitrate index in the MPEG audio header to 15, a forbidden value. It
                // comes after FillFrame, which thus still sees the valid header.
                if (corrupt) s.Pes[at + 2] |= 0xF0;
                if (corrupt) flags = kFrameCorrupt;
                s.Frames.push_back({0, s.Cycle->Durations[c], flags});
                s.PlayMs += s.Cycle->Durations[c];
            }
            const TFrameFault& mid = plan_.Faults().TruncateMidFrame;
            // For a 576-byte frame at offset 14 the middle is 14 + 288 = 302; WriteAudioPacket
            // limits the output when it reaches the packet holding that byte.
            if (mid.Pid == prog.Pid && mid.Frame == i)
                s.MidByte = static_cast<std::int64_t>(at + (s.Pes.size() - at) / 2);
            s.FrameEnds.emplace_back(s.Pes.size(), i);
        }
        const auto frameCount = static_cast<std::int64_t>(s.Frames.size()) - firstFrame;
        s.PesTicks = frameCount * frameSamples * kClock / rate;

        // Some muxers give audio PES packets the length 0 ("up to the next payload start").
        const std::size_t pesLength = options_.PesLengthZero ? 0 : s.Pes.size() - 6;
        if (pesLength > 0xFFFF)
            throw std::runtime_error("PES packet too long; use fewer frames per PES");
        // The 33-bit PTS is split into 3, 15 and 15 bits, each group followed by a marker bit. The
        // first value, 90000, encodes as 21 00 05 BF 21.
        const std::uint64_t pts = static_cast<std::uint64_t>(s.Pts);
        const std::uint8_t head[14] = {0x00,
                                       0x00,
                                       0x01,
                                       s.StreamId,
                                       static_cast<std::uint8_t>(pesLength >> 8),
                                       static_cast<std::uint8_t>(pesLength & 0xFF),
                                       0x84, // data aligned: the payload starts with a frame
                                       0x80, // PTS only
                                       0x05,
                                       static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                                       static_cast<std::uint8_t>(pts >> 22),
                                       static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1),
                                       static_cast<std::uint8_t>(pts >> 7),
                                       static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1)};
        std::memcpy(s.Pes.data(), head, sizeof head);
        // Must mirror the packet layout in WriteAudioPacket, because Key divides by this count. A
        // 590-byte PES with PCR puts 176 bytes in the first packet and 414 in three more, so the
        // count is 4.
        const std::size_t firstRoom = options_.Pcr ? 184 - 8 : 184;
        s.PacketCount = s.Pes.size() <= firstRoom
                            ? 1
                            : 1 + static_cast<int>((s.Pes.size() - firstRoom + 183) / 184);
    }

    // Sends the next slice of the PES and settles the frames that end in it. The program must be
    // active, so that at least one byte remains.
    void WriteAudioPacket(TProgramState& s) {
        const std::uint16_t pid = s.Program->Pid;
        const bool start = s.PesPos == 0;
        const bool pcr = start && options_.Pcr;
        const std::size_t remaining = s.Pes.size() - s.PesPos;
        std::size_t adaptation = pcr ? 8 : 0; // bytes of the adaptation field, length byte included
        std::size_t payload = 184 - adaptation;
        // A short last slice is padded through the adaptation field, as a PES packet cannot simply
        // stop mid-packet. With 46 bytes left, the field grows to 138 bytes and 4 + 138 + 46 gives
        // 188.
        if (remaining < payload) {
            adaptation += payload - remaining;
            payload = remaining;
        }
        std::array<std::uint8_t, kPacket> p;
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>((start ? 0x40 : 0x00) | (pid >> 8));
        p[2] = static_cast<std::uint8_t>(pid & 0xFF);
        p[3] = static_cast<std::uint8_t>((adaptation ? 0x30 : 0x10) | s.Cc);
        s.Cc = (s.Cc + 1) & 0x0F;
        if (adaptation) {
            p[4] = static_cast<std::uint8_t>(adaptation - 1);
            std::size_t at = 5;
            // A one-byte field consists of just its length byte, with value 0, and has no room for
            // flags. This happens when 183 bytes remain.
            if (adaptation >= 2) p[at++] = pcr ? 0x10 : 0x00;
            if (pcr) {
                const auto base =
                    static_cast<std::uint64_t>(std::max<std::int64_t>(s.Pts - kPcrLead, 0));
                // The 33-bit PCR base, then six reserved bits set to one and a nine-bit extension
                // of zero.
                const std::uint8_t field[6] = {static_cast<std::uint8_t>(base >> 25),
                                               static_cast<std::uint8_t>(base >> 17),
                                               static_cast<std::uint8_t>(base >> 9),
                                               static_cast<std::uint8_t>(base >> 1),
                                               static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E),
                                               0x00};
                std::memcpy(p.data() + at, field, sizeof field);
                at += sizeof field;
            }
            std::memset(p.data() + at, 0xFF, 4 + adaptation - at);
        }
        std::memcpy(p.data() + 4 + adaptation, s.Pes.data() + s.PesPos, payload);

        const std::uint64_t packetStart = sink_.Offset();
        // Stays set until the next BuildPes, so later frames of this PES count as lost too, while
        // those that ended in earlier packets keep their offsets.
        if (!Emit(pid, p.data())) s.Damaged = true;
        const std::size_t end = s.PesPos + payload;
        if (s.MidByte >= static_cast<std::int64_t>(s.PesPos) &&
            s.MidByte < static_cast<std::int64_t>(end))
            sink_.Limit(packetStart + kPacket / 2);
        // One packet can complete several short frames or none. A frame's end offset is the end of
        // the packet carrying its last byte, not the byte itself.
        for (; s.NextEnd < s.FrameEnds.size() && s.FrameEnds[s.NextEnd].first <= end; ++s.NextEnd) {
            TFrameRecord& f = s.Frames[static_cast<std::size_t>(s.FrameEnds[s.NextEnd].second)];
            if (s.Damaged) {
                f.Flags |= kFrameLost;
            } else {
                f.EndOffset = lastEnd_;
            }
        }
        s.PesPos = end;
        // Advances Key, so another program may be chosen on the next pass of Run.
        ++s.PacketNo;
    }

    TOutputSink& sink_;
    const TLength& length_;
    const TTsOptions& options_;
    TFaultPlan plan_;
    std::vector<TProgramState> states_;
    // Packets produced so far per PID, dropped ones included; the fault plan is queried with these
    // numbers.
    std::map<std::uint16_t, std::int64_t> packetIndex_;
    std::uint64_t lastEnd_ = 0; // file offset past the last packet written
    bool stopping_ = false;
    // Continuity counters wrap at 16 and must be separate for each PID; those for audio live in
    // the program states.
    std::uint8_t patCc_ = 0, sdtCc_ = 0, dataCc_ = 0;
    std::array<std::uint8_t, 32> pmtCc_{};
};

} // namespace

TResult WriteTs(const std::string& path, const std::vector<TProgram>& programs,
                const TLength& length, const TTsOptions& options, const TFaults& faults) {
    TOutputSink sink(path);
    TResult result = TTsMuxer(sink, programs, length, options, faults).Run();
    // The recording is closed before the companion is written.
    sink.Close();
    if (options.Companion) WriteCompanion(path, programs);
    return result;
}

// Same muxing into memory. The sink writes to the local buffer, so the buffer is moved into the
// result only after Close; the Companion option is not consulted here.
TResult MakeTs(const std::vector<TProgram>& programs, const TLength& length,
               const TTsOptions& options, const TFaults& faults) {
    std::vector<std::uint8_t> data;
    TOutputSink sink(data);
    TResult result = TTsMuxer(sink, programs, length, options, faults).Run();
    sink.Close();
    result.Data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
