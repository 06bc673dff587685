// Fixtures of the playback tests: generated recordings, libmpv calls that count, stand-in player
// executables that record their arguments, and a stand-in mpv IPC socket.
#pragma once

#include "playback/Graph.h"
#include "tools/rdsgen/RdsGen.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillon::test {

// A recording of plain MPEG audio (with idle RDS markers) of the given length, written once per
// length and test process.
inline QString Recording(std::int64_t durationMs) {
    static QTemporaryDir folder;
    static std::map<std::int64_t, QString> written;
    auto& path = written[durationMs];
    if (path.isEmpty()) {
        path = folder.filePath(QStringLiteral("rec-%1.mp2").arg(durationMs));
        rdsgen::TLength length;
        length.DurationMs = durationMs;
        rdsgen::WriteMp2(QFile::encodeName(path).toStdString(), rdsgen::TProgram{}, length);
    }
    return path;
}

// Polls until the condition holds or the time is up; whether it held.
template <typename Condition> bool WaitUntil(Condition condition, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

// libmpv calls that forward to libmpv and record every call by property name; a call can be
// made to fail instead.
struct TCountedCalls {
    struct TCall {
        std::string Name;
        double Value = 0.0; // flag or double as passed
    };
    std::vector<TCall> Log;
    int FailNext = 0; // so many calls fail without reaching mpv

    TMpvCalls Calls() {
        TMpvCalls calls;
        calls.SetProperty = [this](mpv_handle* h, const char* name, mpv_format format, void* data) {
            TCall call{name, 0.0};
            if (format == MPV_FORMAT_FLAG) call.Value = *static_cast<int*>(data);
            if (format == MPV_FORMAT_DOUBLE) call.Value = *static_cast<double*>(data);
            Log.push_back(call);
            if (FailNext > 0) {
                --FailNext;
                return static_cast<int>(MPV_ERROR_GENERIC);
            }
            return mpv_set_property(h, name, format, data);
        };
        return calls;
    }

    std::vector<double> Values(const std::string& name) const {
        std::vector<double> values;
        for (const auto& call : Log)
            if (call.Name == name) values.push_back(call.Value);
        return values;
    }
};

// A program folder with stand-in executables that write their arguments, NUL-separated, to
// "<name>.args" beside themselves and end.
class TStandInFolder {
public:
    TStandInFolder() {
        for (const char* name : {"mpv", "vlc"}) {
            const QString path = Folder.filePath(QString::fromLatin1(name));
            QFile script(path);
            EXPECT_TRUE(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n"
                         "out=\"$0.args\"\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.part\"\n"
                         "mv \"$out.part\" \"$out\"\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    QString Path() const { return Folder.path(); }
    QString FilePath(const QString& name) const { return Folder.filePath(name); }

    bool Started(const QString& name) const { return QFile::exists(FilePath(name + ".args")); }

    // The arguments of the stand-in's run, once it has run.
    std::optional<QStringList> WaitForArguments(const QString& name, int timeoutMs = 10000) const {
        if (!WaitUntil([&] { return Started(name); }, timeoutMs)) return std::nullopt;
        QFile file(FilePath(name + ".args"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        QStringList arguments;
        for (const QByteArray& argument : file.readAll().split('\0'))
            arguments << QString::fromUtf8(argument);
        arguments.removeLast(); // after the last NUL
        return arguments;
    }

private:
    QTemporaryDir Folder;
};

// A stand-in for mpv's IPC socket: records each line it receives and answers requests as told.
class TStandInSocket {
public:
    enum TAnswer { Success, Error, Silent };

    TStandInSocket(const QString& path, TAnswer answer) : Answer(answer) {
        Listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(Listener, 4), 0);
        Server = std::thread([this] { Serve(); });
    }

    ~TStandInSocket() {
        Stopping = true;
        shutdown(Listener, SHUT_RDWR);
        close(Listener);
        Server.join();
    }

    std::vector<QByteArray> Lines() {
        std::lock_guard lock(Mutex);
        return Received;
    }

private:
    void Serve() {
        while (!Stopping) {
            const int client = accept(Listener, nullptr, nullptr);
            if (client < 0) return;
            QByteArray pending;
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                pending.append(buffer, static_cast<qsizetype>(n));
                qsizetype end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const QByteArray line = pending.left(end);
                    pending.remove(0, end + 1);
                    {
                        std::lock_guard lock(Mutex);
                        Received.push_back(line);
                    }
                    Reply(client, line);
                }
            }
            close(client);
        }
    }

    void Reply(int client, const QByteArray& line) {
        if (Answer == Silent) return;
        // An event line first, as mpv interleaves them with replies.
        QByteArray reply = "{\"event\":\"idle\"}\n";
        const qsizetype at = line.indexOf("\"request_id\":");
        const QByteArray id =
            at < 0 ? QByteArray("0") : line.mid(at + 13).split(',')[0].split('}')[0];
        reply += "{\"request_id\":" + id + ",\"error\":\"" +
                 (Answer == Success ? "success" : "invalid parameter") + "\"}\n";
        [[maybe_unused]] const ssize_t written = write(client, reply.constData(), reply.size());
    }

    TAnswer Answer;
    int Listener = -1;
    std::atomic<bool> Stopping{false};
    std::thread Server;
    std::mutex Mutex;
    std::vector<QByteArray> Received;
};

} // namespace quillon::test
