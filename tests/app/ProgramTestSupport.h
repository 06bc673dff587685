// Helpers for tests that run the program quillon itself: its environment, kept inside a
// test's folder, the processes started, and the list each reports after its openings.
#pragma once

#include "WindowTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace quillon::test {

constexpr int kProcessTimeoutMs = 60000;

// A recording of one text each in `dir`, and the list the window shows for it.
struct Recording {
    QString path;
    QStringList lines;
};

inline Recording MakeRecording(const QTemporaryDir& dir, const QString& name,
                               const std::string& text, std::int64_t durationMs = 4000) {
    Recording r;
    r.path = dir.filePath(name);
    rdsgen::TLength length;
    length.DurationMs = durationMs;
    r.lines = ExpectedLines(rdsgen::WriteMp2(r.path.toStdString(), TextProgram({text}), length));
    return r;
}

inline QStringList ListIn(const QString& reportFile) {
    const QByteArray bytes = ReadAll(reportFile);
    if (bytes.isEmpty()) return {};
    return QString::fromUtf8(bytes).split(u'\n');
}

// The socket and the settings of every process started here stay inside `dir`.
inline QProcessEnvironment Environment(const QTemporaryDir& dir, const QString& reportFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("TMPDIR", dir.path());
    env.insert("QUILLON_INI", dir.filePath("Quillon.ini"));
    env.insert("QUILLON_TEST_LIST_FILE", reportFile);
    return env;
}

// quillon processes, killed when the test ends.
class Processes {
public:
    ~Processes() {
        for (const auto& p : started_) {
            p->kill();
            p->waitForFinished();
        }
    }

    // `inChild` runs in the new process before the program starts.
    QProcess* Start(const QTemporaryDir& dir, const QString& reportFile, const QStringList& args,
                    const std::function<void()>& inChild = {}) {
        auto& p = started_.emplace_back(std::make_unique<QProcess>());
        p->setProcessEnvironment(Environment(dir, reportFile));
        if (inChild) p->setChildProcessModifier(inChild);
        p->setWorkingDirectory(dir.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(QUILLON_EXE), args);
        p->waitForStarted();
        return p.get();
    }

private:
    std::vector<std::unique_ptr<QProcess>> started_;
};

} // namespace quillon::test
