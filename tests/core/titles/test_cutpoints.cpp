// The cut points of a title list and the pause search on loudness profiles made up for it.
#include "core/titles/CutPoints.h"

#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The part of a cut point that the window table compares as one value. Cut and Resolved are left
// out and checked on the point itself.
struct TWindowBounds {
    std::int64_t Time, Lo, Hi;

    bool operator==(const TWindowBounds&) const = default;
};

// gtest finds this operator by the type, so a failed comparison prints 126100 [120000, 133050]
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TWindowBounds& w) {
    return out << w.Time << " [" << w.Lo << ", " << w.Hi << "]";
}

// Titles with times only.
TTitleList Rows(std::initializer_list<std::pair<std::int64_t, std::int64_t>> times) {
    TTitleList titles;
    for (const auto& [start, end] : times) titles.push_back({start, end, "", "", ""});
    return titles;
}

} // namespace

// For a title from 126100 to 140000 and a reach of 10000 the middle is 133050. The start's window
// ends there instead of at 136100, and the end's window begins at 133051 instead of 130000, so the
// two cuts of one title cannot cross. The start's lower bound is the neighbour's time 120000
// instead of 116100.
TEST(CutPoints, WindowsReachToTheNeighboursButNotPastATitlesMiddle) {
    const struct {
        const char* what;
        TTitleList titles;
        std::int64_t adjustMs;
        // In order of time. A border shared by two titles gives one point: 30000 ends the first
        // song and starts the second. MakeCutPoints is not told the recording's length, so the
        // last window may reach beyond the last title.
        std::vector<TWindowBounds> windows;
    } cases[] = {
        {"two songs that meet; the recording's start stays",
         Rows({{0, 30000}, {30000, 60000}}),
         10000,
         {{0, 0, 0}, {30000, 20000, 40000}, {60000, 50000, 70000}}},
        {"running 0 at 120 s and RT+ at 126.1 s: each reaches the other's time",
         Rows({{0, 120000}, {126100, 140000}}),
         10000,
         {{0, 0, 0}, {120000, 110000, 126100}, {126100, 120000, 133050}, {140000, 133051, 150000}}},
        {"a short title: its start and end stay on their side of its middle",
         Rows({{60000, 63000}}),
         10000,
         {{60000, 50000, 61500}, {63000, 61501, 73000}}},
        {"a row by hand inside a title",
         Rows({{0, 100000}, {40000, 44000}}),
         10000,
         {{0, 0, 0}, {40000, 30000, 42000}, {44000, 42001, 54000}, {100000, 90000, 110000}}},
        {"the reach is at most 60 s",
         Rows({{0, 3600000}, {3600000, 7200000}}),
         3600000,
         {{0, 0, 0}, {3600000, 3540000, 3660000}, {7200000, 7140000, 7260000}}},
        {"without the search nothing moves; empty and backward rows give no points",
         Rows({{1000, 2000}, {5000, 5000}, {9000, 8000}}),
         0,
         {{1000, 1000, 1000}, {2000, 2000, 2000}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TWindowBounds> windows;
        for (const TCutPoint& p : MakeCutPoints(c.titles, c.adjustMs)) {
            windows.push_back({p.Time, p.Lo, p.Hi});
            // MakeCutPoints only lays out the windows. Until the search has run, a point cuts at
            // its own time and counts as unresolved.
            EXPECT_EQ(p.Cut, p.Time);
            EXPECT_FALSE(p.Resolved);
        }
        EXPECT_EQ(windows, c.windows);
    }
}

namespace {

// Frames of 24 ms from 0 to endMs: music of loudness 1, and pauses.
struct TPause {
    // Half open, in ms: a frame belongs to the pause if it starts in [From, To), even when it
    // lasts beyond To.
    std::int64_t From, To;
    double Level;
};

// Parallel lists with one entry a frame, in the form QuietestCut and ResolveCutPoint take them:
// index i is the same frame in both.
struct TProfile {
    std::vector<std::int64_t> Starts;
    std::vector<double> Energies;

    explicit TProfile(const std::vector<TPause>& pauses, std::int64_t endMs = 60000) {
        for (std::int64_t t = 0; t < endMs; t += 24) {
            double e = 1.0;
            for (const TPause& p : pauses) {
                // Where pauses overlap, the last one in the list sets the level.
                if (t >= p.From && t < p.To) e = p.Level;
            }
            Starts.push_back(t);
            Energies.push_back(e);
        }
    }
};

} // namespace

TEST(QuietestCut, FallsIntoThePauseNearestToTheCutAmongThoseAsQuiet) {
    // late is a fifth louder than early but must still count as equally quiet, so that distance
    // decides between the two. deep is a hundred times quieter than early and must win from 8 s
    // away.
    const TPause early{20000, 20600, 0.001}, late{26000, 26800, 0.0012}, deep{33000, 33500, 1e-5};
    const struct {
        const char* what;
        std::int64_t time, lo, hi;
        std::vector<TPause> pauses;
        // Both ends are inclusive. Equal values demand one exact result, as in the cases that must
        // return the time itself.
        std::int64_t from, to; // the cut lies within
    } cases[] = {
        {"one pause in the window", 24000, 14000, 34000, {early}, early.From, early.To},
        {"two as quiet: the one before", 21000, 11000, 31000, {early, late}, early.From, early.To},
        {"two as quiet: the one after", 25000, 15000, 35000, {early, late}, late.From, late.To},
        {"a pause far deeper wins over a nearer one",
         25000,
         15000,
         35000,
         {early, late, deep},
         deep.From,
         deep.To},
        {"a pause beyond the window does not count",
         30000,
         27000,
         40000,
         {early, late},
         27000,
         40000},
        {"the time inside a pause: its middle", 20100, 10100, 30100, {early, late}, 20200, 20400},
        {"no window: the time itself", 25000, 25000, 25000, {early, late}, 25000, 25000},
        {"no frame in the window: the time itself", 70000, 65000, 75000, {}, 70000, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TProfile profile(c.pauses);
        const std::int64_t cut = QuietestCut(c.time, c.lo, c.hi, profile.Starts, profile.Energies);
        EXPECT_GE(cut, c.from);
        EXPECT_LE(cut, c.to);
        // The window binds in every case, also where a quieter pause lies just outside it.
        EXPECT_GE(cut, c.lo);
        EXPECT_LE(cut, c.hi);
    }
}

TEST(QuietestCut, UnknownLoudnessIsNotTaken) {
    TProfile profile({{20000, 20600, 0.001}});
    // The frames of the pause unknown: it cannot be judged; all unknown: nothing can.
    for (std::size_t i = 0; i < profile.Starts.size(); ++i) {
        // A negative energy marks a frame whose loudness is unknown. Read as a plain number it
        // would be the quietest of all and draw the cut to itself.
        if (profile.Starts[i] >= 20000 && profile.Starts[i] < 20600) profile.Energies[i] = -1;
    }
    const std::int64_t cut = QuietestCut(24000, 14000, 34000, profile.Starts, profile.Energies);
    // The known frames are all equally loud, so the exact place is left open; only the pause and
    // 100 ms on either side of it are ruled out.
    EXPECT_TRUE(cut < 19900 || cut > 20700) << cut;
    for (double& e : profile.Energies) e = -1;
    EXPECT_EQ(QuietestCut(24000, 14000, 34000, profile.Starts, profile.Energies), 24000);
}

TEST(ResolveCutPoint, ResolvesATitleListFromStartToEnd) {
    // Running 0 at 120 s before a jingle, RT+ of the next song at 126.1 s; a pause before the
    // jingle and one after it. The recording ends at 140 s.
    std::vector<TCutPoint> points = MakeCutPoints(Rows({{0, 120000}, {126100, 140000}}), 10000);
    // Without this the last point could move within 133051 to 150000; with it the cut at 140000
    // stays, as the last check of this test demands.
    KeepRecordingEnd(points, 140000);
    const TProfile profile({{119200, 119800, 0.001}, {121100, 121900, 0.001}}, 140000);
    ASSERT_EQ(points.size(), 4u);
    for (std::size_t k = 0; k < points.size(); ++k) {
        // The points must be resolved in ascending order: each cut raises the lower bound of the
        // next window, which keeps overlapping windows from giving cuts in the wrong order.
        ResolveCutPoint(points, k, profile.Starts, profile.Energies);
        EXPECT_TRUE(points[k].Resolved);
        if (k > 0) {
            EXPECT_GE(points[k].Cut, points[k - 1].Cut);
        }
        if (k + 1 < points.size()) {
            EXPECT_GE(points[k + 1].Lo, points[k].Cut);
        }
    }
    EXPECT_EQ(points[0].Cut, 0);
    // Both pauses lie in this point's window, 110000 to 126100. The first ends 200 ms before
    // 120000 and the second starts 1100 ms after it, so the nearer one wins.
    EXPECT_GE(points[1].Cut, 119200);
    EXPECT_LE(points[1].Cut, 119800);
    EXPECT_GE(points[2].Cut, 121100);
    EXPECT_LE(points[2].Cut, 121900);
    EXPECT_EQ(points[3].Cut, 140000);
}

namespace {

TLevelTable Levels(const TProfile& profile, std::int64_t endMs) {
    TLevelTable levels;
    for (std::size_t i = 0; i < profile.Starts.size(); ++i)
        levels.Add(profile.Starts[i], profile.Energies[i]);
    // The table holds frame starts, so the end has to be given separately: at 140000 ms the last
    // frame starts at 139992.
    levels.SetEndMs(endMs);
    return levels;
}

} // namespace

TEST(PlanCuts, MovesFreeEdgesIntoTheirPauseAndKeepsEdgesPlacedByHand) {
    // Pauses just before 30 s and 60 s; the recording ends at 90 s.
    const TProfile profile({{28000, 28600, 0.001}, {61000, 61500, 0.001}}, 90000);
    const TLevelTable levels = Levels(profile, 90000);
    const struct {
        const char* what;
        bool startFixed, endFixed;
        std::int64_t start, end;       // where the second title is cut
        // The pause's frames run from 28008 to 28608, and the expected stretch lies two frames
        // inside at either end. Its middle, 28308, falls between two frame starts, and the cut is
        // the later one, 28320. An edge placed by hand has a stretch of no width.
        std::int64_t quietLo, quietHi; // the stretch of its start
    } cases[] = {
        {"both edges free: both move into the pauses", false, false, 28320, 61272, 28056, 28560},
        {"start placed by hand", true, false, 30000, 61272, 30000, 30000},
        {"end placed by hand", false, true, 28320, 60000, 28056, 28560},
        {"both placed by hand", true, true, 30000, 60000, 30000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTitleList titles = Rows({{0, 30000}, {30000, 60000}, {60000, 90000}});
        // The flag sits on the second title only, yet the point at 30000 also ends the first
        // title, so both are cut at the same fixed place.
        titles[1].StartFixed = c.startFixed;
        titles[1].EndFixed = c.endFixed;
        const std::vector<TCutPoint> points = PlanCuts(titles, 10000, levels);
        ASSERT_EQ(points.size(), 4u);
        for (const TCutPoint& p : points) {
            EXPECT_TRUE(p.Resolved);
            EXPECT_LE(p.QuietLo, p.Cut);
            EXPECT_GE(p.QuietHi, p.Cut);
            if (p.Fixed) {
                EXPECT_EQ(p.Lo, p.Time);
                EXPECT_EQ(p.Hi, p.Time);
            }
        }
        EXPECT_EQ(points[1].Fixed, c.startFixed);
        EXPECT_EQ(points[2].Fixed, c.endFixed);
        const TTitle cut = CutTitle(titles[1], points);
        EXPECT_EQ(cut.Start, c.start);
        EXPECT_EQ(cut.End, c.end);
        EXPECT_EQ(points[1].QuietLo, c.quietLo);
        EXPECT_EQ(points[1].QuietHi, c.quietHi);
        // The recording's start and end stay.
        EXPECT_EQ(points.front().Cut, 0);
        // PlanCuts takes the recording's end from the level table, so no KeepRecordingEnd is
        // needed here.
        EXPECT_EQ(points.back().Cut, 90000);
    }
}

TEST(PlanCuts, ResolvesAsTheSearchOnFramesWalkedOneByOne) {
    // The same profile as ResolveCutPoint's test above, through the table: the same cuts.
    const TTitleList titles = Rows({{0, 120000}, {126100, 140000}});
    const TProfile profile({{119200, 119800, 0.001}, {121100, 121900, 0.001}}, 140000);
    std::vector<TCutPoint> walked = MakeCutPoints(titles, 10000);
    // A walk over frames knows the last start, 139992, but not the end. One ms more is still below
    // the title's end at 140000, and that must be enough to hold the last point.
    KeepRecordingEnd(walked, profile.Starts.back() + 1);
    for (std::size_t k = 0; k < walked.size(); ++k)
        ResolveCutPoint(walked, k, profile.Starts, profile.Energies);
    EXPECT_EQ(PlanCuts(titles, 10000, Levels(profile, 140000)), walked);
    // Without the search, or without levels, nothing moves.
    for (const TCutPoint& p : PlanCuts(titles, 0, Levels(profile, 140000)))
        EXPECT_EQ(p.Cut, p.Time);
    // An empty table has neither frames nor an end, and the plan still has to come back with each
    // cut at its own time.
    for (const TCutPoint& p : PlanCuts(titles, 10000, TLevelTable{})) EXPECT_EQ(p.Cut, p.Time);
}
