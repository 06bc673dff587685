// The level table's cost: the scan of each benchmark recording without and with its frames'
// levels and places (medians of interleaved runs, page cache warm), the separate pass over the
// frames alone, and the memory the table and the places take per frame.
// Usage: bench_levels FILE.mp2|FILE.aac|FILE.ts[:PID] ...
#include "core/scan/Scan.h"
#include "core/ts/AudioPids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

using namespace quillon;

namespace {

// Seconds for one run. Cpu comes from std::clock, which counts the whole process, so work on
// several threads can make it larger than Wall.
struct TTimes {
    double Wall = 0, Cpu = 0;
};

// Runs `f` once, with both clocks started before it and read again after it. The braces evaluate
// left to right, so the wall time is taken first and the CPU reading falls outside it.
template <typename F> TTimes Measure(F f) {
    const auto wall = std::chrono::steady_clock::now();
    const std::clock_t cpu = std::clock();
    f();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
            static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
}

// Takes a copy, so sorting leaves the caller's order alone. Five rounds give the value at index 2;
// an even count gives the mean of the middle two. `v` must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    constexpr int kRounds = 5;
    std::printf("== level table: the scan without and with its frames' levels and places "
                "(medians of %d, warm cache)\n",
                kRounds);
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        // The length is tested first because `size() - 3` would wrap around for a shorter path.
        const bool ts = path.size() > 3 && path.compare(path.size() - 3, 3, ".ts") == 0;
        const std::uint16_t pid = ts ? FindAudioPids(path).front().Pid : 0;
        // The record list is new in each call, so every run pays for filling it. A null `frames`
        // is the plain scan that the others are compared with.
        const auto scan = [&](TScanFrames* frames) {
            TRecordList records;
            return ts ? ScanTransportStreamFile(path, pid, records, {}, nullptr, frames)
                      : ScanMpegAudioFile(path, records, {}, nullptr, frames);
        };
        std::vector<double> plainWall, plainCpu, withWall, withCpu, aloneWall, aloneCpu;
        std::vector<double> placesWall, placesCpu;
        // Declared outside the rounds because the frame count and the bytes per frame are printed
        // from it after the loop; the other runs fill a local one.
        TScanFrames frames;
        // Each round takes all four measurements, so a slow change in the machine's speed touches
        // them alike, and one slow round, such as a first one with a cold cache, does not move a
        // median of five.
        for (int r = 0; r < kRounds; ++r) {
            const TTimes plain = Measure([&] { scan(nullptr); });
            const TTimes with = Measure([&] { scan(&frames); });
            const TTimes places = Measure([&] {
                TScanFrames f;
                f.Loudness = false;
                scan(&f);
            });
            placesWall.push_back(places.Wall);
            placesCpu.push_back(places.Cpu);
            const TTimes alone = Measure([&] {
                TScanFrames f;
                ScanFrames(path, pid, f);
            });
            plainWall.push_back(plain.Wall);
            plainCpu.push_back(plain.Cpu);
            withWall.push_back(with.Wall);
            withCpu.push_back(with.Cpu);
            aloneWall.push_back(alone.Wall);
            aloneCpu.push_back(alone.Cpu);
        }
        // At least 1, so that a recording without frames does not divide by zero in the memory
        // line.
        const double n = static_cast<double>(std::max<std::size_t>(frames.Levels.Size(), 1));
        const double pw = Median(plainWall), pc = Median(plainCpu);
        const double ww = Median(withWall), wc = Median(withCpu);
        std::printf("%s: %zu frames\n", path.c_str(), frames.Levels.Size());
        // The percentages are the extra time relative to the plain scan: 2.0 s without and 2.1 s
        // with levels prints +5.0 %. A negative figure means the difference is lost in the noise.
        std::printf("  scan %7.3fs (CPU %6.3fs)   with levels %7.3fs (CPU %6.3fs): +%4.1f %% wall, "
                    "+%4.1f %% CPU\n",
                    pw, pc, ww, wc, 100 * (ww - pw) / pw, 100 * (wc - pc) / pc);
        const double qw = Median(placesWall), qc = Median(placesCpu);
        std::printf("  with places and start times but no levels %7.3fs (CPU %6.3fs): +%4.1f %% "
                    "wall, +%4.1f %% CPU\n",
                    qw, qc, 100 * (qw - pw) / pw, 100 * (qc - pc) / pc);
        std::printf("  the frames alone (ScanFrames, no RDS): %7.3fs (CPU %6.3fs)\n",
                    Median(aloneWall), Median(aloneCpu));
        std::printf("  memory: levels %.2f bytes a frame, places %.2f bytes a frame%s\n",
                    static_cast<double>(frames.Levels.Bytes()) / n,
                    static_cast<double>(frames.Places.Bytes()) / n,
                    frames.Places.Complete() ? "" : " (none kept: the cut walks the stream)");
    }
    // A day of Layer II frames, as a table of its own: what 24 hours take.
    TLevelTable day;
    // 86,400,000 ms at 24 ms a frame make 3,600,000 frames.
    const std::size_t dayFrames = 86'400'000 / 24;
    day.Reserve(dayFrames);
    TFramePlaces places;
    places.Reserve(dayFrames);
    // Frame f starts at f * 24 ms and at byte f * 576, without gaps. The offsets therefore run to
    // 2,073,600,000 bytes, printed as 1.9 GiB.
    for (std::size_t f = 0; f < dayFrames; ++f) {
        day.Add(static_cast<std::int64_t>(f) * 24, 1.0);
        places.Add(static_cast<std::int64_t>(f) * 576, 576);
    }
    std::printf("24 hours of Layer II (%zu frames, offsets to %.1f GiB): levels %.1f MiB, places "
                "%.1f MiB\n",
                dayFrames, static_cast<double>(dayFrames) * 576 / (1 << 30),
                static_cast<double>(day.Bytes()) / (1 << 20),
                static_cast<double>(places.Bytes()) / (1 << 20));
}
