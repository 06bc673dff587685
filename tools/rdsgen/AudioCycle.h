// A short stretch of encoded MPEG-1 Layer II audio that loops seamlessly; recordings of any
// length reuse its frames and only rewrite their ancillary tails.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <vector>

namespace quillon::rdsgen::detail {

// A short piece of music that repeats exactly every `n` samples: interleaved samples for 1 or 2
// channels, at `gain` times the usual level.
std::vector<short> Synthesize(int sampleRate, int channels, std::size_t n, double gain = 1.0);

// Reads an MPEG-1 Layer II header; false for anything else.
bool ReadLayer2Header(const std::uint8_t* p, int& frameLength, int& bitrateKbps, int& sampleRate);

struct TAudioCycle {
    std::vector<std::uint8_t> Bytes;     // the frames back to back
    std::vector<std::uint32_t> Offsets;  // start of each frame in `bytes`
    std::vector<std::uint16_t> Lengths;  // frame lengths (44.1 kHz mixes padded frames in)
    std::vector<std::uint8_t> Durations; // play time of each frame: length * 8 / bit rate
    int ReservedBytes = 0;               // ancillary bytes kept free at the end of every frame

    std::size_t Size() const { return Lengths.size(); }
    const std::uint8_t* Frame(std::size_t i) const { return Bytes.data() + Offsets[i]; }
};

// The cycle for these options, encoded on first use and cached. Throws std::runtime_error when
// the options make no valid stream.
const TAudioCycle& AudioCycle(const TAudioOptions& options);

// The same music 60 dB down, with the same frame lengths: the near-silence between two songs.
const TAudioCycle& QuietCycle(const TAudioOptions& options);

// The cycle frame for the frame that starts at this nominal play time: quiet inside one of the
// program's silences.
inline const std::uint8_t* CycleFrame(const TAudioCycle& music, const TAudioCycle* quiet,
                                      const TProgram& program, std::size_t c, std::int64_t playMs) {
    return quiet && InSilence(program.Silences, program.LoopMs, playMs) ? quiet->Frame(c)
                                                                        : music.Frame(c);
}

} // namespace quillon::rdsgen::detail
