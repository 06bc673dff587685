// quillon-scan --cut end to end where it cannot simply finish: a title that cannot be written,
// and a signal in the middle of a cut.
#include "tools/rdsgen/RdsGen.h"

#include "tests/support/Songs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rg = quillon::rdsgen;
namespace fs = std::filesystem;
using quillon::test::ReadFile;

extern char** environ;

namespace {

struct TRun {
    pid_t Pid = -1;
    fs::path Out, Err;

    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int Wait() const {
        int status = 0;
        if (::waitpid(Pid, &status, 0) != Pid) return -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
};

// The names in a folder, hidden ones included.
std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The printed lines' file names, sorted.
std::vector<std::string> PrintedNames(const std::string& out) {
    std::vector<std::string> names;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) names.push_back(fs::path(line).filename());
    std::sort(names.begin(), names.end());
    return names;
}

class CliCutTest : public quillon::test::TempDirTest {
protected:
    // Starts quillon-scan with the designed defaults, as from a terminal: the stop signals do
    // what they do by default. `named`: on a file system without unnamed files.
    TRun Start(const std::vector<std::string>& args, bool named = false) {
        TRun run{-1, dir / "stdout.txt", dir / "stderr.txt"};
        std::vector<std::string> all = {QUILLON_SCAN_BIN, "--settings",
                                        (dir / "none.ini").string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("QUILLON_NO_TMPFILE=")) env.emplace_back(*e);
        if (named) env.emplace_back("QUILLON_NO_TMPFILE=1");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, run.Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&files, 2, run.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        EXPECT_EQ(::posix_spawn(&run.Pid, argv[0], &files, &attr, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&files);
        return run;
    }

    int Run(const std::vector<std::string>& args) { return Start(args).Wait(); }
};

// The songs of the title tests, `copies` times in a row: three titles each.
std::string Recording(const fs::path& dir, int copies, int bitrate = 192) {
    const std::string one = (dir / "one.mp2").string();
    rg::TProgram songs = quillon::test::SongsProgram();
    songs.Audio.BitrateKbps = bitrate;
    songs.Audio.Mono = bitrate < 64;
    rg::WriteMp2(one, songs, {90000, 0});
    const std::string bytes = ReadFile(one);
    fs::remove(one);
    std::string all;
    for (int i = 0; i < copies; ++i) all += bytes;
    const std::string path = (dir / "songs.mp2").string();
    quillon::test::WriteFile(path, all);
    return path;
}

} // namespace

TEST_F(CliCutTest, ATitleThatCannotBeWrittenIsReportedAndTheOthersAreCut) {
    const std::string mp2 = Recording(dir, 1);
    // A folder path of a length that holds the first two titles' names but not the third's
    // ("Hansi & die Wendelsteiner - Bergfeuer.mp2", 41 bytes).
    fs::path out = dir;
    const std::size_t length = PATH_MAX - 1 - 1 - 40;
    while (out.string().size() < length)
        out /= std::string(std::min<std::size_t>(length - out.string().size() - 1, 200), 'd');
    fs::create_directories(out);

    EXPECT_EQ(Run({"--cut", out.string(), mp2}), 1);
    EXPECT_EQ(PrintedNames(ReadFile(dir / "stdout.txt")),
              (std::vector<std::string>{"The Lakeside Five - Blue Morning.mp2",
                                        "Zoë Brückner - Grüße aus Tölz.mp2"}));
    EXPECT_EQ(NamesIn(out), PrintedNames(ReadFile(dir / "stdout.txt")));
    const std::string err = ReadFile(dir / "stderr.txt");
    EXPECT_TRUE(err.starts_with("quillon-scan: " + mp2 +
                                ": title \"Hansi & die Wendelsteiner - Bergfeuer\" at "
                                "00:01:08.208 not cut: Datei \""))
        << err;
    EXPECT_TRUE(err.ends_with("/Hansi & die Wendelsteiner - Bergfeuer.mp2\" kann nicht erstellt "
                              "werden. File name too long\n"))
        << err;
}

TEST_F(CliCutTest, ASignalKeepsTheCompleteFilesAndLeavesNoTemporary) {
    // 180 titles: the first files are named while many more are still to come.
    const std::string mp2 = Recording(dir, 60, 48);
    const fs::path whole = dir / "whole";
    ASSERT_EQ(Run({"-q", "--cut", whole.string(), "--adjust", "0", mp2}), 0);
    ASSERT_EQ(NamesIn(whole).size(), 180u);

    const struct {
        int signal;
        bool named;
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
                 {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << (c.named ? " named" : ""));
        const fs::path out = dir / ("out" + std::to_string(c.signal) + (c.named ? "n" : ""));
        fs::create_directory(out);
        // Signalled as soon as the first title has its name.
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_CREATE | IN_MOVED_TO), 0);
        const TRun run = Start({"-q", "--cut", out.string(), "--adjust", "0", mp2}, c.named);
        for (bool named = false; !named;) {
            pollfd p{watch, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 60000), 1);
            alignas(inotify_event) char events[4096];
            const ssize_t n = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                if (e->len > 0 && e->name[0] != '.') named = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        ::kill(run.Pid, c.signal);
        ::close(watch);
        EXPECT_EQ(run.Wait(), 128 + c.signal);

        // Only complete titles, each printed; nothing hidden.
        const std::vector<std::string> names = NamesIn(out);
        EXPECT_EQ(names, PrintedNames(ReadFile(run.Out)));
        EXPECT_FALSE(names.empty());
        EXPECT_LT(names.size(), 180u);
        for (const std::string& name : names)
            EXPECT_TRUE(ReadFile(out / name) == ReadFile(whole / name)) << name;
        EXPECT_EQ(ReadFile(run.Err), "");
    }
}
