#include "app/ProgramEnd.h"

#include "core/files/AtomicFile.h"
#include "core/files/StopSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillon {

#ifndef _WIN32
namespace {

// The handler only writes to this pipe; the window reads it in its event loop.
int SignalPipe[2] = {-1, -1};
volatile std::sig_atomic_t SignalSeen = 0;

extern "C" void OnTerminationSignal(int signal) {
    if (SignalSeen != 0) {
        // The second one ends the program at once; a settings file being written loses its
        // temporary, not its content.
        RemoveRegisteredTemporaries();
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    SignalSeen = signal;
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace
#endif

void CloseOnTerminationSignals(QWidget& window) {
#ifdef _WIN32
    Q_UNUSED(window);
#else
    if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char bytes[16];
        while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        window.close();
        // Also ends a question or dialog that waits for an answer.
        QCoreApplication::exit(0);
    });

    CatchStopSignals(OnTerminationSignal);
#endif
}

void SaveAtSessionEnd(std::function<void()> save) {
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp,
                     [save = std::move(save)](QSessionManager&) { save(); });
#else
    Q_UNUSED(save);
#endif
}

} // namespace quillon
