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

constexpr std::size_t kPacket = 188;
constexpr std::int64_t kClock = 90000;        // PTS ticks per second
constexpr std::int64_t kFirstPts = kClock;    // audio starts at PTS 1 s
constexpr std::int64_t kPcrLead = kClock / 3; // PCR runs this far ahead of the PTS
constexpr std::uint16_t kSdtPid = 0x11;
constexpr std::uint8_t kStreamAdts = 0x0F;
constexpr std::uint8_t kStreamLatm = 0x11;

std::uint32_t crc32Mpeg(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void put16(std::vector<std::uint8_t>& v, unsigned value) {
    v.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    v.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Completes a PSI section: fills in section_length (low bits of bytes 1-2) and appends the CRC.
std::vector<std::uint8_t> finishSection(std::vector<std::uint8_t> s) {
    const std::size_t length = s.size() - 3 + 4;
    s[1] = static_cast<std::uint8_t>((s[1] & 0xF0) | (length >> 8));
    s[2] = static_cast<std::uint8_t>(length & 0xFF);
    const std::uint32_t crc = crc32Mpeg(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<std::uint8_t>(crc >> shift));
    return s;
}

// DVB text: plain when ASCII, else with the ISO 8859-1 selector.
std::vector<std::uint8_t> dvbText(const std::string& utf8) {
    const std::string text = cp1252FromUtf8(utf8);
    std::vector<std::uint8_t> out;
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) out = {0x10, 0x00, 0x01};
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b >= 0x80 && b < 0xA0 ? static_cast<std::uint8_t>('?') : b);
    }
    return out;
}

struct ProgramState {
    const Program* program = nullptr;
    const AudioCycle* cycle = nullptr;  // MP2
    const AudioCycle* quiet = nullptr;  // MP2: the program's silences
    const AacCycle* aac = nullptr;      // AAC
    const AacCycle* aacQuiet = nullptr; // AAC: the program's silences
    std::unique_ptr<LoasWriter> loas;   // AAC in LATM
    std::unique_ptr<RdsScheduler> scheduler;
    std::uint16_t pmtPid = 0;
    std::uint8_t streamId = 0xC0;
    std::vector<FrameRecord> frames;
    std::int64_t playMs = 0; // nominal start of the next frame
    bool done = false;
    std::uint8_t cc = 0;

    // PES being packetized
    std::vector<std::uint8_t> pes;
    std::size_t pesPos = 0;
    std::vector<std::pair<std::size_t, std::int64_t>> frameEnds; // PES offset past frame, index
    std::size_t nextEnd = 0;
    bool damaged = false;      // a packet of this PES was dropped: the rest never reaches a reader
    std::int64_t midByte = -1; // PES offset of the middle of the truncateMidFrame frame
    std::int64_t pts = 0;
    std::int64_t pesTicks = 0;
    int packetNo = 0;
    int packetCount = 1;

    bool active() const { return pesPos < pes.size(); }
    std::int64_t key() const { return pts + pesTicks * packetNo / packetCount; }
};

class TsMuxer {
public:
    TsMuxer(OutputSink& sink, const std::vector<Program>& programs, const Length& length,
            const TsOptions& options, const Faults& faults)
        : sink_(sink), length_(length), options_(options), plan_(faults) {
        validate(programs);
        std::set<std::uint16_t> used = {0, kSdtPid, options.dataPid};
        for (const Program& p : programs) used.insert(p.pid);
        std::uint16_t nextPmt = 0x1000;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            auto& s = states_.emplace_back();
            s.program = &programs[i];
            if (programs[i].audio.codec == Codec::Aac) {
                s.aac = &aacCycle(programs[i].audio);
                if (!programs[i].silences.empty()) s.aacQuiet = &aacQuietCycle(programs[i].audio);
                if (programs[i].streamType == kStreamLatm)
                    s.loas = std::make_unique<LoasWriter>(programs[i].audio.latmVersion,
                                                          programs[i].audio.latmConfigInterval);
            } else {
                s.cycle = &audioCycle(programs[i].audio);
                if (!programs[i].silences.empty()) s.quiet = &quietCycle(programs[i].audio);
            }
            s.scheduler = std::make_unique<RdsScheduler>(programs[i]);
            while (used.count(nextPmt)) ++nextPmt;
            s.pmtPid = nextPmt++;
            s.streamId = static_cast<std::uint8_t>(0xC0 + (i % 32));
        }
        if (faults.truncateAt >= 0) sink_.limit(static_cast<std::uint64_t>(faults.truncateAt));
    }

    Result run() {
        std::int64_t tableTick = kFirstPts - kPcrLead;
        std::int64_t dataTick = kFirstPts;
        int tableRound = 0;
        while (!sink_.full()) {
            if (length_.minBytes > 0 && sink_.offset() >= length_.minBytes) stopping_ = true;
            ProgramState* next = nullptr;
            for (auto& s : states_) {
                if (!s.active() && !s.done) buildPes(s);
                if (s.active() && (!next || s.key() < next->key())) next = &s;
            }
            if (!next) break;
            if (tableTick <= next->key()) {
                writeTables(tableRound++ % 10 == 0);
                tableTick += options_.tableIntervalMs * kClock / 1000;
            } else if (options_.dataPid && dataTick < next->key()) {
                writeDataPacket();
                dataTick += kClock / 10;
            } else {
                writeAudioPacket(*next);
            }
        }

        Result result;
        result.bytes = sink_.size();
        for (auto& s : states_) {
            auto& messages = s.scheduler->sent();
            result.programs.emplace_back();
            finishMessages(messages, s.frames, result.bytes, s.program->pid, result.programs.back(),
                           s.aac ? s.program->audio.sampleRate : 0);
            for (auto& m : messages) result.messages.push_back(std::move(m));
        }
        return result;
    }

private:
    void validate(const std::vector<Program>& programs) const {
        if (programs.empty() || programs.size() > 32)
            throw std::runtime_error("a transport stream takes 1 to 32 programs");
        std::set<std::uint16_t> pids;
        for (const Program& p : programs) {
            if (p.pid < 32 || p.pid > 8190 || p.pid == kSdtPid)
                throw std::runtime_error("audio PID " + std::to_string(p.pid) + " is not 32..8190");
            if (!pids.insert(p.pid).second || p.pid == options_.dataPid)
                throw std::runtime_error("PID " + std::to_string(p.pid) + " used twice");
            if (p.audio.codec == Codec::Aac) {
                if (p.streamType != kStreamAdts && p.streamType != kStreamLatm)
                    throw std::runtime_error("AAC stream type must be 0x0F or 0x11");
                if (p.audio.latmVersion < 0 || p.audio.latmVersion > 1 ||
                    p.audio.latmConfigInterval < 1)
                    throw std::runtime_error("LATM version must be 0 or 1, its interval positive");
            } else if (p.streamType != 0x03 && p.streamType != 0x04) {
                throw std::runtime_error("stream type must be 3 or 4");
            }
        }
        if (options_.dataPid != 0 && (options_.dataPid < 32 || options_.dataPid > 8190))
            throw std::runtime_error("data PID must be 32..8190");
        if (options_.framesPerPes < 1 || options_.framesPerPes > 30)
            throw std::runtime_error("frames per PES must be 1..30");
        if (options_.tableIntervalMs < 1)
            throw std::runtime_error("table interval must be positive");
    }

    // Writes one packet unless the fault plan drops it; returns whether it went out.
    bool emit(std::uint16_t pid, const std::uint8_t* packet) {
        const std::int64_t index = packetIndex_[pid]++;
        if (plan_.drop(pid, index)) return false;
        sink_.write(packet, kPacket);
        lastEnd_ = sink_.offset();
        if (plan_.repeat(pid, index)) sink_.write(packet, kPacket);
        return true;
    }

    void writeSection(std::uint16_t pid, std::uint8_t& cc, const std::vector<std::uint8_t>& s) {
        std::array<std::uint8_t, kPacket> p;
        p.fill(0xFF);
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>(0x40 | (pid >> 8));
        p[2] = static_cast<std::uint8_t>(pid & 0xFF);
        p[3] = static_cast<std::uint8_t>(0x10 | cc);
        cc = (cc + 1) & 0x0F;
        p[4] = 0; // pointer field
        std::memcpy(p.data() + 5, s.data(), std::min(s.size(), kPacket - 5));
        emit(pid, p.data());
    }

    void writeTables(bool withSdt) {
        std::vector<std::uint8_t> pat = {0x00, 0xB0, 0};
        put16(pat, options_.transportStreamId);
        pat.insert(pat.end(), {0xC1, 0x00, 0x00});
        for (std::size_t i = 0; i < states_.size(); ++i) {
            put16(pat, static_cast<unsigned>(i + 1));
            put16(pat, 0xE000u | states_[i].pmtPid);
        }
        writeSection(0, patCc_, finishSection(std::move(pat)));

        for (std::size_t i = 0; i < states_.size(); ++i) {
            ProgramState& s = states_[i];
            std::vector<std::uint8_t> pmt = {0x02, 0xB0, 0};
            put16(pmt, static_cast<unsigned>(i + 1));
            pmt.insert(pmt.end(), {0xC1, 0x00, 0x00});
            put16(pmt, 0xE000u | (options_.pcr ? s.program->pid : 0x1FFFu));
            put16(pmt, 0xF000u);
            pmt.push_back(s.program->streamType);
            put16(pmt, 0xE000u | s.program->pid);
            put16(pmt, 0xF000u | 6);
            pmt.insert(pmt.end(), {0x0A, 0x04, 'd', 'e', 'u', 0x00}); // ISO 639 language
            if (i == 0 && options_.dataPid) {
                pmt.push_back(0x06);
                put16(pmt, 0xE000u | options_.dataPid);
                put16(pmt, 0xF000u);
            }
            writeSection(s.pmtPid, pmtCc_[i], finishSection(std::move(pmt)));
        }

        if (!withSdt) return;
        std::vector<std::uint8_t> sdt = {0x42, 0xF0, 0};
        put16(sdt, options_.transportStreamId);
        sdt.insert(sdt.end(), {0xC1, 0x00, 0x00});
        put16(sdt, 1); // original network id
        sdt.push_back(0xFF);
        const std::vector<std::uint8_t> provider = dvbText("rdsgen");
        for (std::size_t i = 0; i < states_.size(); ++i) {
            const std::vector<std::uint8_t> name = dvbText(states_[i].program->name);
            put16(sdt, static_cast<unsigned>(i + 1));
            sdt.push_back(0xFC);
            const std::size_t loop = 2 + 3 + provider.size() + name.size();
            put16(sdt, 0x8000u | static_cast<unsigned>(loop)); // running
            sdt.push_back(0x48);
            sdt.push_back(static_cast<std::uint8_t>(loop - 2));
            sdt.push_back(0x02); // digital radio sound service
            sdt.push_back(static_cast<std::uint8_t>(provider.size()));
            sdt.insert(sdt.end(), provider.begin(), provider.end());
            sdt.push_back(static_cast<std::uint8_t>(name.size()));
            sdt.insert(sdt.end(), name.begin(), name.end());
        }
        if (sdt.size() + 4 <= kPacket - 5)
            writeSection(kSdtPid, sdtCc_, finishSection(std::move(sdt)));
    }

    void writeDataPacket() {
        static const char text[] = "rdsgen private data: not audio, no RDS. ";
        std::array<std::uint8_t, kPacket> p;
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>(0x40 | (options_.dataPid >> 8));
        p[2] = static_cast<std::uint8_t>(options_.dataPid & 0xFF);
        p[3] = static_cast<std::uint8_t>(0x10 | dataCc_);
        dataCc_ = (dataCc_ + 1) & 0x0F;
        const std::uint8_t head[] = {0x00, 0x00, 0x01, 0xBD, 0x00, kPacket - 4 - 6,
                                     0x80, 0x00, 0x00};
        std::memcpy(p.data() + 4, head, sizeof head);
        for (std::size_t i = 4 + sizeof head; i < kPacket; ++i)
            p[i] = static_cast<std::uint8_t>(text[(i - 13) % (sizeof text - 1)]);
        emit(options_.dataPid, p.data());
    }

    void buildPes(ProgramState& s) {
        const Program& prog = *s.program;
        const bool first = s.frames.empty();
        const auto finished = [&] {
            return stopping_ || (length_.minBytes == 0 && s.playMs >= length_.durationMs);
        };
        if (finished() || sink_.full()) {
            s.done = true;
            return;
        }
        s.pes.assign(14, 0);
        s.frameEnds.clear();
        s.nextEnd = 0;
        s.damaged = false;
        s.midByte = -1;
        s.pesPos = 0;
        s.packetNo = 0;
        if (first) {
            const auto junk = plan_.garbage();
            s.pes.insert(s.pes.end(), junk.begin(), junk.end());
        }
        const auto firstFrame = static_cast<std::int64_t>(s.frames.size());
        const std::int64_t frameSamples = s.aac ? 1024 : 1152;
        const int rate = prog.audio.sampleRate;
        s.pts = kFirstPts + firstFrame * frameSamples * kClock / rate;
        const std::vector<std::uint8_t> none;
        for (int k = 0; k < options_.framesPerPes && !(k > 0 && finished()); ++k) {
            const auto i = static_cast<std::int64_t>(s.frames.size());
            const std::size_t at = s.pes.size();
            std::uint8_t flags = 0;
            if (s.aac) {
                const bool damaged = plan_.damaged(prog.pid, i);
                const std::vector<std::uint8_t>& rds =
                    prog.audio.rds ? s.scheduler->takeBytes(i, s.playMs, false) : none;
                const std::vector<std::uint8_t> block = aacBlock(
                    aacCycleAt(*s.aac, s.aacQuiet, prog, s.playMs), prog.audio, i, rds, damaged);
                const std::vector<std::uint8_t> frame =
                    s.loas ? s.loas->frame(*s.aac, block) : adtsFrame(*s.aac, block);
                s.pes.insert(s.pes.end(), frame.begin(), frame.end());
                if (damaged) flags = kFrameDamaged;
                s.frames.push_back({0, 0, flags});
                s.playMs = aacFrameStartMs(i + 1, rate);
            } else {
                const std::size_t c = static_cast<std::size_t>(i) % s.cycle->size();
                const std::size_t size = s.cycle->lengths[c];
                const std::uint8_t* audio = cycleFrame(*s.cycle, s.quiet, prog, c, s.playMs);
                s.pes.insert(s.pes.end(), audio, audio + size);
                const bool corrupt = plan_.corrupt(prog.pid, i);
                if (prog.audio.rds)
                    s.scheduler->fillFrame(i, s.playMs, s.pes.data() + at, size, corrupt);
                if (corrupt) s.pes[at + 2] |= 0xF0;
                if (corrupt) flags = kFrameCorrupt;
                s.frames.push_back({0, s.cycle->durations[c], flags});
                s.playMs += s.cycle->durations[c];
            }
            const FrameFault& mid = plan_.faults().truncateMidFrame;
            if (mid.pid == prog.pid && mid.frame == i)
                s.midByte = static_cast<std::int64_t>(at + (s.pes.size() - at) / 2);
            s.frameEnds.emplace_back(s.pes.size(), i);
        }
        const auto frameCount = static_cast<std::int64_t>(s.frames.size()) - firstFrame;
        s.pesTicks = frameCount * frameSamples * kClock / rate;

        // Some muxers give audio PES packets the length 0 ("up to the next payload start").
        const std::size_t pesLength = options_.pesLengthZero ? 0 : s.pes.size() - 6;
        if (pesLength > 0xFFFF)
            throw std::runtime_error("PES packet too long; use fewer frames per PES");
        const std::uint64_t pts = static_cast<std::uint64_t>(s.pts);
        const std::uint8_t head[14] = {0x00,
                                       0x00,
                                       0x01,
                                       s.streamId,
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
        std::memcpy(s.pes.data(), head, sizeof head);
        const std::size_t firstRoom = options_.pcr ? 184 - 8 : 184;
        s.packetCount = s.pes.size() <= firstRoom
                            ? 1
                            : 1 + static_cast<int>((s.pes.size() - firstRoom + 183) / 184);
    }

    void writeAudioPacket(ProgramState& s) {
        const std::uint16_t pid = s.program->pid;
        const bool start = s.pesPos == 0;
        const bool pcr = start && options_.pcr;
        const std::size_t remaining = s.pes.size() - s.pesPos;
        std::size_t adaptation = pcr ? 8 : 0; // bytes of the adaptation field, length byte included
        std::size_t payload = 184 - adaptation;
        if (remaining < payload) {
            adaptation += payload - remaining;
            payload = remaining;
        }
        std::array<std::uint8_t, kPacket> p;
        p[0] = 0x47;
        p[1] = static_cast<std::uint8_t>((start ? 0x40 : 0x00) | (pid >> 8));
        p[2] = static_cast<std::uint8_t>(pid & 0xFF);
        p[3] = static_cast<std::uint8_t>((adaptation ? 0x30 : 0x10) | s.cc);
        s.cc = (s.cc + 1) & 0x0F;
        if (adaptation) {
            p[4] = static_cast<std::uint8_t>(adaptation - 1);
            std::size_t at = 5;
            if (adaptation >= 2) p[at++] = pcr ? 0x10 : 0x00;
            if (pcr) {
                const auto base =
                    static_cast<std::uint64_t>(std::max<std::int64_t>(s.pts - kPcrLead, 0));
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
        std::memcpy(p.data() + 4 + adaptation, s.pes.data() + s.pesPos, payload);

        const std::uint64_t packetStart = sink_.offset();
        if (!emit(pid, p.data())) s.damaged = true;
        const std::size_t end = s.pesPos + payload;
        if (s.midByte >= static_cast<std::int64_t>(s.pesPos) &&
            s.midByte < static_cast<std::int64_t>(end))
            sink_.limit(packetStart + kPacket / 2);
        for (; s.nextEnd < s.frameEnds.size() && s.frameEnds[s.nextEnd].first <= end; ++s.nextEnd) {
            FrameRecord& f = s.frames[static_cast<std::size_t>(s.frameEnds[s.nextEnd].second)];
            if (s.damaged) {
                f.flags |= kFrameLost;
            } else {
                f.endOffset = lastEnd_;
            }
        }
        s.pesPos = end;
        ++s.packetNo;
    }

    OutputSink& sink_;
    const Length& length_;
    const TsOptions& options_;
    FaultPlan plan_;
    std::vector<ProgramState> states_;
    std::map<std::uint16_t, std::int64_t> packetIndex_;
    std::uint64_t lastEnd_ = 0; // file offset past the last packet written
    bool stopping_ = false;
    std::uint8_t patCc_ = 0, sdtCc_ = 0, dataCc_ = 0;
    std::array<std::uint8_t, 32> pmtCc_{};
};

} // namespace

Result writeTs(const std::string& path, const std::vector<Program>& programs, const Length& length,
               const TsOptions& options, const Faults& faults) {
    OutputSink sink(path);
    Result result = TsMuxer(sink, programs, length, options, faults).run();
    sink.close();
    if (options.companion) writeCompanion(path, programs);
    return result;
}

Result makeTs(const std::vector<Program>& programs, const Length& length, const TsOptions& options,
              const Faults& faults) {
    std::vector<std::uint8_t> data;
    OutputSink sink(data);
    Result result = TsMuxer(sink, programs, length, options, faults).run();
    sink.close();
    result.data = std::move(data);
    return result;
}

} // namespace quillon::rdsgen
