// A short stretch of encoded MPEG-1 Layer II audio that loops seamlessly; recordings of any
// length reuse its frames and only rewrite their ancillary tails.
#pragma once

#include "tools/rdsgen/RdsGen.h"

#include <cstdint>
#include <vector>

namespace quillon::rdsgen::detail {

// A short piece of music that repeats exactly every `n` samples: interleaved samples for 1 or 2
// channels, at `gain` times the usual level.
std::vector<short> synthesize(int sampleRate, int channels, std::size_t n, double gain = 1.0);

// Reads an MPEG-1 Layer II header; false for anything else.
bool readLayer2Header(const std::uint8_t* p, int& frameLength, int& bitrateKbps, int& sampleRate);

struct AudioCycle {
    std::vector<std::uint8_t> bytes;     // the frames back to back
    std::vector<std::uint32_t> offsets;  // start of each frame in `bytes`
    std::vector<std::uint16_t> lengths;  // frame lengths (44.1 kHz mixes padded frames in)
    std::vector<std::uint8_t> durations; // play time of each frame: length * 8 / bit rate
    int reservedBytes = 0;               // ancillary bytes kept free at the end of every frame

    std::size_t size() const { return lengths.size(); }
    const std::uint8_t* frame(std::size_t i) const { return bytes.data() + offsets[i]; }
};

// The cycle for these options, encoded on first use and cached. Throws std::runtime_error when
// the options make no valid stream.
const AudioCycle& audioCycle(const AudioOptions& options);

// The same music 60 dB down, with the same frame lengths: the near-silence between two songs.
const AudioCycle& quietCycle(const AudioOptions& options);

// The cycle frame for the frame that starts at this nominal play time: quiet inside one of the
// program's silences.
inline const std::uint8_t* cycleFrame(const AudioCycle& music, const AudioCycle* quiet,
                                      const Program& program, std::size_t c, std::int64_t playMs) {
    return quiet && inSilence(program.silences, program.loopMs, playMs) ? quiet->frame(c)
                                                                        : music.frame(c);
}

} // namespace quillon::rdsgen::detail
