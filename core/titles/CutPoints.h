// Where titles are cut: one cut point for each distinct start or end time of the titles, the
// window of play time within which the pause search may move it, and the search itself.
#pragma once

#include "core/audio/LevelTable.h"
#include "core/settings/CutSettings.h"
#include "core/titles/Titles.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quillon {

// The farthest the pause search reaches from a cut: the window's largest value. A larger
// reach would only hold more frames back while the search waits.
constexpr std::int64_t kMaxAdjustMs = std::int64_t{kMaxPauseSeconds} * 1000;

// A cut point: the time of one or more titles' starts or ends. Its cut may move to a frame
// start within [Lo, Hi]; Cut is where it lies once Resolved. Lo == Hi: it stays at Time.
// [QuietLo, QuietHi] is the quiet stretch (frame starts) that the search cut in the middle of;
// both are Cut when the point did not move by a search. Fixed: an edge placed by hand.
struct TCutPoint {
    std::int64_t Time = 0;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
    std::int64_t Cut = 0;
    bool Resolved = false;
    std::int64_t QuietLo = 0;
    std::int64_t QuietHi = 0;
    bool Fixed = false;

    bool operator==(const TCutPoint&) const = default;
};

// The cut points of the titles that end after they start, in order of time, none resolved.
// A point's window reaches adjustMs (0 to kMaxAdjustMs; more counts as kMaxAdjustMs) to either
// side, but not past the times of the neighbouring points, nor past the middle of a title that
// it starts or ends, so that a short title keeps its middle frame. The recording's start (a
// point at or before 0) has no window, nor has a point that a title's fixed edge (StartFixed,
// EndFixed) gives.
std::vector<TCutPoint> MakeCutPoints(const TTitleList& titles, std::int64_t adjustMs);

// The recording's end never moves: points at or after endMs (the play time after the last
// frame's start) lose their window.
void KeepRecordingEnd(std::span<TCutPoint> points, std::int64_t endMs);

// The pause search for a cut at `time` that may move within [lo, hi]. starts and energies
// are consecutive frames in play order: each frame's start time and its loudness (< 0:
// unknown); only those that start within [lo, hi] count. Each frame start there is a place
// to cut, as loud as the mean of the two frames before it and the two from it on within the
// window. The places within 6 dB of the quietest form stretches of consecutive places; the
// stretch nearest to `time` wins (the one with the quieter place, then the earlier, when two
// are as near), and the cut is the frame start in its middle. A place next to a frame of
// unknown loudness is not taken. Returns `time` when lo == hi or when no place is known.
std::int64_t QuietestCut(std::int64_t time, std::int64_t lo, std::int64_t hi,
                         std::span<const std::int64_t> starts, std::span<const double> energies);

// QuietestCut with the quiet stretch it cut in: [Lo, Hi] of its frame starts (both the cut
// when no place was taken).
struct TQuietCut {
    std::int64_t Cut = 0;
    std::int64_t Lo = 0;
    std::int64_t Hi = 0;
};
TQuietCut QuietestStretch(std::int64_t time, std::int64_t lo, std::int64_t hi,
                          std::span<const std::int64_t> starts, std::span<const double> energies);

// Resolves points[k], all points before it being resolved, with the frames as QuietestCut
// takes them: its cut never lies before the previous point's cut, so titles keep their order
// and never overlap. The next point's window then starts no earlier than this cut.
void ResolveCutPoint(std::span<TCutPoint> points, std::size_t k,
                     std::span<const std::int64_t> starts, std::span<const double> energies);

// Where the cut of `titles` falls, all points resolved in order of time: the points of
// MakeCutPoints(titles, adjustMs), the recording's end (points after the last frame's start) kept,
// each moved by the pause search on the levels' frames. The view of the page "Schnitt" marks these
// places and CutTitles cuts at them. adjustMs <= 0 or an empty table: nothing moves.
std::vector<TCutPoint> PlanCuts(const TTitleList& titles, std::int64_t adjustMs,
                                const TLevelTable& levels);

// The cut point at `time` in points ordered by time (as MakeCutPoints and PlanCuts give
// them); nullptr when there is none.
const TCutPoint* FindCutPoint(std::span<const TCutPoint> points, std::int64_t time);

// A title with its edges where the points cut it (start and end of the title moved to the
// cuts of their points).
TTitle CutTitle(const TTitle& title, std::span<const TCutPoint> points);

} // namespace quillon
