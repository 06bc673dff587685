// The walk through an AAC raw data block, element by element, to the bytes of its data stream
// elements (DSE), without decoding any audio.
#pragma once

#include "core/aac/BitReader.h"

#include <cstdint>
#include <vector>

namespace quillon {

// What the walk needs to know of a stream: the object type of the AAC core (1 Main, 2 LC,
// 3 SSR, 4 LTP; for HE-AAC the core's type) and its sampling frequency index (0..12; the core's
// rate, which chooses the scale factor band tables).
struct TAacConfig {
    int ObjectType = 2;
    int SampleRateIndex = 3;
    bool operator==(const TAacConfig&) const = default;
};

// True when raw data blocks of this configuration can be walked.
bool AacWalkSupported(const TAacConfig& config);

// Sampling frequency of an index 0..12 in Hz; 0 for any other index.
int AacSampleRate(int index);

// Index whose scale factor band tables serve an explicitly given sampling frequency.
int AacSampleRateIndexFor(int frequency);

// Skips a program_config_element; its byte alignment counts from bit `alignOrigin` of the
// reader (the start of the raw data block, or of the AudioSpecificConfig that holds it).
bool SkipProgramConfigElement(TBitReader& reader, std::size_t alignOrigin);

// Walks one raw_data_block from the reader's position to its ID_END and the byte alignment
// behind it. Appends the data bytes of its DSEs to `dse` only when the whole block could be
// walked inside the reader's bytes; otherwise `dse` is left as it was and false is returned.
// With `energy`, a walked block also adds an estimate of its energy, from the scale factors and
// the quantized spectral values without decoding: the sum of the squared coefficients as a
// decoder would dequantize them, before any prediction (0 for silence).
bool WalkRawDataBlock(TBitReader& reader, const TAacConfig& config, std::vector<std::uint8_t>& dse,
                      double* energy = nullptr);

} // namespace quillon
