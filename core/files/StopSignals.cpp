/*
 * Installs one handler for several stop signals, leaving ignored ones as they are.
 */
#include "core/files/StopSignals.h"

#include <csignal>
#include <initializer_list>

namespace quillon {

void CatchStopSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous {};
        // A null new action only queries. This must come before the install, which would overwrite
        // the ignored state.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

} // namespace quillon
