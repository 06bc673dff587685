// A program run with pipes to its standard input and output, for tests that feed it while it
// runs and read its output as it comes.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon::test {

class TChildProcess {
public:
    // Starts argv[0] with the arguments; stderr goes to errPath. pipeInput: its standard input
    // is a pipe written through Input(), else /dev/null.
    TChildProcess(const std::vector<std::string>& argv, const std::string& errPath,
                  bool pipeInput = false) {
        int out[2], in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        if (pipeInput && ::pipe2(in, O_CLOEXEC) != 0) return;
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int input = pipeInput ? in[0] : ::open("/dev/null", O_RDONLY);
            ::dup2(input, STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        if (pipeInput) {
            ::close(in[0]);
            in_ = in[1];
        }
    }
    ~TChildProcess() {
        CloseInput();
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) ::close(out_);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Writes to its standard input; false when it is closed.
    bool Input(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    void CloseInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // Reads what it has written, waiting at most timeoutMs for the first bytes; false once its
    // output has ended.
    bool ReadOutput(int timeoutMs) {
        if (out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        for (int wait = timeoutMs; ::poll(&p, 1, wait) > 0; wait = 0) {
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(out_);
                out_ = -1;
                return false;
            }
            Output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads until the output holds `text` or timeoutMs have passed; whether it does.
    bool ReadUntil(const std::string& text, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadOutput(static_cast<int>(left.count()))) break;
        }
        return Output.find(text) != std::string::npos;
    }

    // Reads its output to the end and waits for it; its wait status.
    int Wait() {
        CloseInput();
        while (ReadOutput(-1)) {
        }
        if (status_ < 0 && pid_ > 0) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
        }
        return status_;
    }

    std::string Output; // what it has written to standard output so far

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = -1;
};

} // namespace quillon::test
