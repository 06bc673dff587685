// The songs of a recording, found from the RT+ item toggle and running bits and the
// ItemTitle, ItemArtist and ItemAlbum tags of its records.
#pragma once

#include "core/rds/RdsData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

// One title: the play times [Start, End) in milliseconds and its texts. The texts are UTF-8
// (converted from the records' Windows-1252), as they become file names and tags, and a user
// may type any character into them; empty where unknown.
struct TTitle {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::string Artist;
    std::string Title;
    std::string Album;
    // An edge placed by hand: the cut lies exactly there, the pause search does not move it.
    bool StartFixed = false;
    bool EndFixed = false;

    bool operator==(const TTitle&) const = default;
};

using TTitleList = std::vector<TTitle>;

// The titles of a scan in order of their start. A record with RT+ ends the open title when its
// running bit is 0, or when it names another item that is not a song (a tag other than the
// album, no title or artist) with a flipped toggle. One that names a title or an artist starts
// a new title when none is open, when it names another title or artist than the open one's, or
// when its toggle flipped without it naming the open title's title; else it fills the open
// title's empty texts. durationMs is the recording's play time (the sum of all walked frames);
// the last open title ends there. Titles that would end where they start are left out.
TTitleList FindTitles(const TRecordList& records, std::int64_t durationMs);

class TTitleWalk;

// FindTitles record by record, for a recording that is still arriving: a title in Titles()
// has ended and no later record changes it.
class TTitleFinder {
public:
    TTitleFinder();
    ~TTitleFinder();
    TTitleFinder(TTitleFinder&&) noexcept;
    TTitleFinder& operator=(TTitleFinder&&) noexcept;

    // The next record, once no RT+ can come to it any more.
    void Add(const TrdsData& record);
    // The recording ends at durationMs: the open title ends there.
    void Finish(std::int64_t durationMs);
    const TTitleList& Titles() const;

private:
    std::unique_ptr<TTitleWalk> walk_;
};

// "hh:nn:ss.zzz" of a play time; the hours do not wrap.
std::string TitleTimeText(std::int64_t ms);

// "Artist - Title", or the one that is known.
std::string TitleName(const TTitle& title);

} // namespace quillon
