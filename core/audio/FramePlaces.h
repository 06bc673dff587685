// Where each audio frame of an audio file lies, as its scan found it, so that a cut copies the
// frames without walking the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillon {

// The byte offset and length of every frame, in play order: four bytes a frame (the offset's
// low 32 bits; the frames at which it passes a multiple of 4 GiB and the lengths of frames not
// followed directly by the next are kept apart). Complete() is false once a frame's place was
// not known: then nothing is kept.
class TFramePlaces {
public:
    // Appends the next frame; offset < 0: its place is not known.
    void Add(std::int64_t offset, std::uint32_t length);
    void Reserve(std::size_t frames) { low_.reserve(frames); }
    // Gives back what Reserve took beyond the frames added.
    void Trim() { low_.shrink_to_fit(); }
    // The places are not known (frames that do not lie in the file as they are cut).
    void Forget() { Add(-1, 0); }

    bool Complete() const { return complete_; }
    std::size_t Size() const { return low_.size(); }
    std::int64_t Offset(std::size_t frame) const;
    std::uint32_t Length(std::size_t frame) const;
    // The frames are ADTS frames (AAC), not MPEG audio.
    bool Adts = false;
    // Memory held, in bytes.
    std::size_t Bytes() const;

private:
    std::vector<std::uint32_t> low_;
    std::vector<std::size_t> wraps_; // each 4 GiB passed: the first frame past it
    std::vector<std::pair<std::size_t, std::uint32_t>> gaps_; // frame, its length
    std::int64_t lastOffset_ = -1;
    std::uint32_t lastLength_ = 0;
    bool complete_ = true;
};

} // namespace quillon
