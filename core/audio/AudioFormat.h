// Which audio framing an elementary stream carries: MPEG-1 Layer II, AAC in ADTS frames, or
// AAC in LATM inside LOAS frames, and the search for a confirmed frame start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillon {

enum class TAudioFormat { Unknown, Mpeg, Adts, Loas };

// Offset of the first frame start in the block that is confirmed by what follows it, and its
// format; -1 when there is none yet. MPEG-1 Layer II and ADTS are confirmed by a header of the
// same stream one frame later, LOAS (a weaker sync) by two more frames. `only` limits the search
// to one format. The search stops at the first candidate whose confirmation would reach past
// the block, so that a search over fewer bytes finds the same start as one over more, or none
// yet; `searched` tells how many leading bytes are ruled out (the offset found, or where it
// stopped), so that a later search can start there.
int FindAudioFrame(const std::uint8_t* p, std::size_t length, TAudioFormat& format,
                   std::size_t& searched, TAudioFormat only = TAudioFormat::Unknown);

} // namespace quillon
