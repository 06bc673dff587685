/*
 * Turns the start and end times of titles into sorted cut points and moves them to quiet frame
 * starts nearby. MakeCutPoints gives each point a window, QuietestStretch searches the frame
 * energies within it, and ResolveCutPoint stores the result and narrows the next point's window,
 * so points have to be resolved in ascending order. PlanCuts runs these steps on a level table,
 * and CutTitle applies the cuts to a title.
 */
#include "core/titles/CutPoints.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

// The result is dereferenced without an end check, so time must belong to one of the points;
// MakeCutPoints asks only for times it has inserted.
TCutPoint& PointAt(std::vector<TCutPoint>& points, std::int64_t time) {
    return *std::lower_bound(points.begin(), points.end(), time,
                             [](const TCutPoint& p, std::int64_t t) { return p.Time < t; });
}

} // namespace

std::vector<TCutPoint> MakeCutPoints(const TTitleList& titles, std::int64_t adjustMs) {
    std::vector<TCutPoint> points;
    for (const TTitle& t : titles) {
        if (t.End <= t.Start) continue;
        points.push_back({t.Start});
        points.push_back({t.End});
    }
    const auto byTime = [](const TCutPoint& a, const TCutPoint& b) { return a.Time < b.Time; };
    std::sort(points.begin(), points.end(), byTime);
    points.erase(
        std::unique(points.begin(), points.end(),
                    [](const TCutPoint& a, const TCutPoint& b) { return a.Time == b.Time; }),
        points.end());

    const std::int64_t w = std::clamp<std::int64_t>(adjustMs, 0, kMaxAdjustMs);
    for (std::size_t k = 0; k < points.size(); ++k) {
        TCutPoint& p = points[k];
        p.Cut = p.QuietLo = p.QuietHi = p.Time;
        p.Lo = p.Time - w;
        p.Hi = p.Time + w;
        if (k > 0) p.Lo = std::max(p.Lo, points[k - 1].Time);
        if (k + 1 < points.size()) p.Hi = std::min(p.Hi, points[k + 1].Time);
        if (p.Time <= 0) p.Lo = p.Hi = p.Time;
    }
    // A title's start stays at or before its middle, its end after it.
    for (const TTitle& t : titles) {
        // This must skip the same titles as the first loop: their times may have no point, and
        // PointAt would then give another point or read past the end.
        if (t.End <= t.Start) continue;
        // For a title from 1000 to 1005 the middle is 1002: the start may move up to 1002 and the
        // end back to 1003, so the two windows cannot meet.
        const std::int64_t middle = t.Start + (t.End - t.Start) / 2;
        TCutPoint& start = PointAt(points, t.Start);
        TCutPoint& end = PointAt(points, t.End);
        start.Hi = std::min(start.Hi, middle);
        end.Lo = std::max(end.Lo, middle + 1);
        start.Fixed = start.Fixed || t.StartFixed;
        end.Fixed = end.Fixed || t.EndFixed;
    }
    // Titles can share a point, so one fixed edge pins it for all of them.
    for (TCutPoint& p : points) {
        if (p.Fixed) p.Lo = p.Hi = p.Time;
    }
    return points;
}

void KeepRecordingEnd(std::span<TCutPoint> points, std::int64_t endMs) {
    for (TCutPoint& p : points) {
        if (p.Time >= endMs) p.Lo = p.Hi = p.Time;
    }
}

std::int64_t QuietestCut(std::int64_t time, std::int64_t lo, std::int64_t hi,
                         std::span<const std::int64_t> starts, std::span<const double> energies) {
    return QuietestStretch(time, lo, hi, starts, energies).Cut;
}

TQuietCut QuietestStretch(std::int64_t time, std::int64_t lo, std::int64_t hi,
                          std::span<const std::int64_t> starts, std::span<const double> energies) {
    const TQuietCut none{time, time, time};
    if (lo >= hi) return none;
    const std::size_t from = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), lo) - starts.begin());
    const std::size_t to = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), hi) - starts.begin());
    const std::size_t n = to - from;
    if (n == 0) return none;

    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    std::vector<double> level(n);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0;
        int count = 0;
        // The mean is clipped to the window: with n = 10, place 5 averages frames 3 to 6, but
        // place 0 only frames 0 and 1. One unknown frame makes it infinite, which the finite limit
        // below rejects.
        for (std::size_t k = j >= 2 ? j - 2 : 0; k <= std::min(j + 1, n - 1); ++k) {
            const double e = energies[from + k];
            sum += e < 0 ? kUnknown : e;
            ++count;
        }
        level[j] = sum / count;
    }
    const double quietest = *std::min_element(level.begin(), level.end());
    if (quietest == kUnknown) return none;
    // A quietest mean of 0.5 admits places up to about 2. The small addend keeps the limit above
    // zero when the quietest mean is 0, so nearly silent neighbours still join the stretch.
    const double limit = quietest * 4 + 1e-12; // 6 dB

    TQuietCut cut = none;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    double bestLevel = kUnknown;
    for (std::size_t first = 0; first < n;) {
        if (level[first] > limit) {
            ++first;
            continue;
        }
        std::size_t last = first;
        double stretchLevel = level[first];
        while (last + 1 < n && level[last + 1] <= limit)
            stretchLevel = std::min(stretchLevel, level[++last]);
        const std::int64_t a = starts[from + first], b = starts[from + last];
        const std::int64_t distance = time < a ? a - time : time > b ? time - b : 0;
        if (distance < bestDistance || (distance == bestDistance && stretchLevel < bestLevel)) {
            bestDistance = distance;
            bestLevel = stretchLevel;
            // Places 2 to 5 give 4, the later of the two middle ones; places 2 to 4 give 3.
            cut = {starts[from + (first + last + 1) / 2], a, b};
        }
        first = last + 1;
    }
    return cut;
}

void ResolveCutPoint(std::span<TCutPoint> points, std::size_t k,
                     std::span<const std::int64_t> starts, std::span<const double> energies) {
    TCutPoint& p = points[k];
    const std::int64_t lo = k > 0 ? std::max(p.Lo, points[k - 1].Cut) : p.Lo;
    const TQuietCut found = QuietestStretch(p.Time, lo, p.Hi, starts, energies);
    p.Cut = found.Cut;
    p.QuietLo = found.Lo;
    p.QuietHi = found.Hi;
    p.Resolved = true;
    // TCutter also reads the next point's Lo to decide which frames must go on waiting, so it has
    // to be current as soon as this point is resolved.
    if (k + 1 < points.size()) points[k + 1].Lo = std::max(points[k + 1].Lo, p.Cut);
}

std::vector<TCutPoint> PlanCuts(const TTitleList& titles, std::int64_t adjustMs,
                                const TLevelTable& levels) {
    std::vector<TCutPoint> points = MakeCutPoints(titles, adjustMs);
    if (adjustMs <= 0 || levels.Empty()) {
        // MakeCutPoints has already set Cut to Time, so only the flag is missing; TCutter starts
        // and ends titles at resolved points only.
        for (TCutPoint& p : points) p.Resolved = true;
        return points;
    }
    // If the last frame starts at 5000, a point at 5000 keeps its window and one at 5001 loses it.
    // Empty tables have returned above, so Size() - 1 cannot wrap.
    KeepRecordingEnd(points, levels.StartMs(levels.Size() - 1) + 1);
    std::vector<std::int64_t> starts;
    std::vector<double> energies;
    for (std::size_t k = 0; k < points.size(); ++k) {
        // The frames of this point's window, as the cut's walk would have gathered them.
        const std::int64_t lo = k > 0 ? std::max(points[k].Lo, points[k - 1].Cut) : points[k].Lo;
        starts.clear();
        energies.clear();
        if (lo < points[k].Hi) {
            for (std::size_t f = levels.FirstFrom(lo);
                 f < levels.Size() && levels.StartMs(f) <= points[k].Hi; ++f) {
                starts.push_back(levels.StartMs(f));
                energies.push_back(levels.Energy(f));
            }
        }
        ResolveCutPoint(points, k, starts, energies);
    }
    return points;
}

const TCutPoint* FindCutPoint(std::span<const TCutPoint> points, std::int64_t time) {
    const auto it = std::lower_bound(points.begin(), points.end(), time,
                                     [](const TCutPoint& p, std::int64_t t) { return p.Time < t; });
    return it != points.end() && it->Time == time ? &*it : nullptr;
}

TTitle CutTitle(const TTitle& title, std::span<const TCutPoint> points) {
    TTitle cut = title;
    // An edge without a point, as a title skipped by MakeCutPoints may have, keeps its time.
    if (const TCutPoint* p = FindCutPoint(points, title.Start)) cut.Start = p->Cut;
    if (const TCutPoint* p = FindCutPoint(points, title.End)) cut.End = p->Cut;
    return cut;
}

} // namespace quillon
