// The Huffman codebooks of AAC scale factors and spectral data, read only as far as walking the
// bit stream needs: each codeword's length, its sign bits and its escape sequences.
#pragma once

#include "core/BitReader.h"

namespace quillon {

// Skips one scale factor codeword; false when the bits form no codeword.
bool SkipScaleFactorCode(TBitReader& reader);

// Skips the spectral data of `coefficients` values coded with spectral codebook `codebook`
// (1..11): codewords of four (books 1 to 4) or two values, their sign bits (unsigned books)
// and escape sequences (book 11). False when the bits form no codeword or an escape is too long.
bool SkipSpectralValues(TBitReader& reader, int codebook, int coefficients);

} // namespace quillon
