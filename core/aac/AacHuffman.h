// The Huffman codebooks of AAC scale factors and spectral data, read only as far as walking the
// bit stream and a loudness estimate need: each codeword's length, its sign bits and escape
// sequences, the scale factor differences and the power of the spectral values.
#pragma once

#include "core/aac/BitReader.h"

namespace quillon {

// Skips one scale factor codeword; false when the bits form no codeword.
bool SkipScaleFactorCode(TBitReader& reader);

// Reads one scale factor codeword: the difference it codes (-60 .. 60).
bool ReadScaleFactorDifference(TBitReader& reader, int& difference);

// Skips the spectral data of `coefficients` values coded with spectral codebook `codebook`
// (1..11): codewords of four (books 1 to 4) or two values, their sign bits (unsigned books)
// and escape sequences (book 11). False when the bits form no codeword or an escape is too long.
bool SkipSpectralValues(TBitReader& reader, int codebook, int coefficients);

// The same walk, adding the sum of |value|^(8/3) of the quantized values to `power`: the energy
// of the band before its scale factor is applied.
bool MeasureSpectralValues(TBitReader& reader, int codebook, int coefficients, double& power);

} // namespace quillon
