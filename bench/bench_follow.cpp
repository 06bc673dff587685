// quillon-scan --follow: the delay from the write that completes a RadioText in a growing
// recording to the line's print, at real time and at 100 times real time, and the CPU time the
// follower takes while the recording does not grow. Usage: bench_follow QUILLON_SCAN FOLDER
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rg = quillon::rdsgen;
using TClock = std::chrono::steady_clock;

namespace {

// A recording with a new RadioText every 1.5 s.
rg::TResult Recording(std::int64_t ms) {
    rg::TProgram p;
    for (std::int64_t t = 500, n = 1; t < ms - 1000; t += 1500, ++n)
        p.Events.push_back(rg::RadioText(t, "Zeile " + std::to_string(n) + " - Radio Isartal"));
    return rg::MakeMp2(p, {ms, 0});
}

double Seconds(TClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Writes the recording at `speed` times real time in pieces of 10 ms of writing while
// quillon-scan follows it; prints the median and worst delay of the lines.
void MeasureDelay(const std::string& scan, const std::string& folder, std::int64_t ms,
                  double speed) {
    const rg::TResult rec = Recording(ms);
    std::vector<std::uint64_t> ends; // where each RadioText is complete
    for (const rg::TSentMessage& m : rec.Messages)
        if (m.Kind == rg::TEventKind::RadioText && m.Status == rg::TStatus::Ok)
            ends.push_back(m.EndOffset);
    const std::string path = folder + "/follow-bench.mp2";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    quillon::test::TChildProcess follower({scan, "--raw", "--follow", "--idle", "2", path},
                                          "/dev/null");
    std::vector<TClock::time_point> written(ends.size());
    std::thread writer([&] {
        const double bytesPerSecond =
            static_cast<double>(rec.Data.size()) / (static_cast<double>(ms) / 1000.0) * speed;
        const auto start = TClock::now();
        std::size_t at = 0, next = 0;
        for (int step = 1; at < rec.Data.size(); ++step) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * step));
            const auto to = std::min<std::size_t>(
                rec.Data.size(), static_cast<std::size_t>(bytesPerSecond * step / 100));
            // Taken before the write: a line cannot be printed before its bytes are written.
            const auto before = TClock::now();
            if (to > at &&
                ::write(fd, rec.Data.data() + at, to - at) != static_cast<ssize_t>(to - at))
                return;
            at = to;
            for (; next < ends.size() && ends[next] <= at; ++next) written[next] = before;
        }
    });
    std::vector<double> delays;
    std::size_t lines = 0;
    while (follower.ReadOutput(-1)) {
        const auto now = TClock::now();
        for (std::size_t n = static_cast<std::size_t>(
                 std::count(follower.Output.begin(), follower.Output.end(), '\n'));
             lines < n && lines < ends.size(); ++lines)
            delays.push_back(Seconds(now - written[lines]));
    }
    writer.join();
    follower.Wait();
    ::close(fd);
    ::unlink(path.c_str());
    if (delays.size() != ends.size()) {
        std::printf("  %gx real time: %zu lines for %zu RadioTexts, not measured\n", speed,
                    delays.size(), ends.size());
        return;
    }
    std::sort(delays.begin(), delays.end());
    std::printf(
        "  %5gx real time (%lld s of audio, %zu lines): delay median %.1f ms, worst %.1f ms\n",
        speed, static_cast<long long>(ms / 1000), delays.size(), delays[delays.size() / 2] * 1000,
        delays.back() * 1000);
}

// The CPU time (user + system) of a process so far, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void MeasureIdleCpu(const std::string& scan, const std::string& folder, int seconds) {
    const rg::TResult rec = Recording(60000);
    const std::string path = folder + "/follow-idle.mp2";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(rec.Data.data()),
               static_cast<std::streamsize>(rec.Data.size()));
    quillon::test::TChildProcess follower({scan, "--raw", "--follow", path}, "/dev/null");
    follower.ReadUntil("Zeile 39 ", 10000); // the file read to its end: waiting from here on
    const double before = CpuSeconds(follower.Pid());
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double used = CpuSeconds(follower.Pid()) - before;
    ::kill(follower.Pid(), SIGTERM);
    follower.Wait();
    ::unlink(path.c_str());
    std::printf("  CPU time while waiting: %.3f s over %d s, %.3f s per minute\n", used, seconds,
                used * 60 / seconds);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_follow QUILLON_SCAN FOLDER\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    MeasureDelay(argv[1], argv[2], 20000, 1);
    MeasureDelay(argv[1], argv[2], 600000, 100);
    MeasureIdleCpu(argv[1], argv[2], 20);
    return 0;
}
