// How loud an audio frame is, read from its scale factors without decoding it.
#pragma once

#include <cstdint>

namespace quillon {

// The sum of the squared scale factors of every subband, channel and part of the frame, an
// estimate of its energy (0 for digital silence; full scale gives about 4 per scale factor).
// -1 when the frame is not MPEG-1 Layer II or too short for its side information.
double Layer2FrameEnergy(const std::uint8_t* frame, int length);

// The energy of an ADTS frame's raw data blocks, estimated from their scale factors and
// quantized spectral values (0 for digital silence; on a scale of its own, not comparable with
// Layer II frames). -1 when the frame is not ADTS or a block cannot be walked.
double AacFrameEnergy(const std::uint8_t* frame, int length);

} // namespace quillon
