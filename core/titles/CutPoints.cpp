#include "core/titles/CutPoints.h"

#include <algorithm>
#include <limits>

namespace quillon {

namespace {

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
        p.Cut = p.Time;
        p.Lo = p.Time - w;
        p.Hi = p.Time + w;
        if (k > 0) p.Lo = std::max(p.Lo, points[k - 1].Time);
        if (k + 1 < points.size()) p.Hi = std::min(p.Hi, points[k + 1].Time);
        if (p.Time <= 0) p.Lo = p.Hi = p.Time;
    }
    // A title's start stays at or before its middle, its end after it.
    for (const TTitle& t : titles) {
        if (t.End <= t.Start) continue;
        const std::int64_t middle = t.Start + (t.End - t.Start) / 2;
        TCutPoint& start = PointAt(points, t.Start);
        TCutPoint& end = PointAt(points, t.End);
        start.Hi = std::min(start.Hi, middle);
        end.Lo = std::max(end.Lo, middle + 1);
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
    if (lo >= hi) return time;
    const std::size_t from = static_cast<std::size_t>(
        std::lower_bound(starts.begin(), starts.end(), lo) - starts.begin());
    const std::size_t to = static_cast<std::size_t>(
        std::upper_bound(starts.begin(), starts.end(), hi) - starts.begin());
    const std::size_t n = to - from;
    if (n == 0) return time;

    constexpr double kUnknown = std::numeric_limits<double>::infinity();
    std::vector<double> level(n);
    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0;
        int count = 0;
        for (std::size_t k = j >= 2 ? j - 2 : 0; k <= std::min(j + 1, n - 1); ++k) {
            const double e = energies[from + k];
            sum += e < 0 ? kUnknown : e;
            ++count;
        }
        level[j] = sum / count;
    }
    const double quietest = *std::min_element(level.begin(), level.end());
    if (quietest == kUnknown) return time;
    const double limit = quietest * 4 + 1e-12; // 6 dB

    std::int64_t cut = time, bestDistance = std::numeric_limits<std::int64_t>::max();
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
            cut = starts[from + (first + last + 1) / 2];
        }
        first = last + 1;
    }
    return cut;
}

void ResolveCutPoint(std::span<TCutPoint> points, std::size_t k,
                     std::span<const std::int64_t> starts, std::span<const double> energies) {
    TCutPoint& p = points[k];
    const std::int64_t lo = k > 0 ? std::max(p.Lo, points[k - 1].Cut) : p.Lo;
    p.Cut = QuietestCut(p.Time, lo, p.Hi, starts, energies);
    p.Resolved = true;
    if (k + 1 < points.size()) points[k + 1].Lo = std::max(points[k + 1].Lo, p.Cut);
}

} // namespace quillon
