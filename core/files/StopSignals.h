// The signals that ask a program to stop: SIGTERM (shutdown), SIGINT (Ctrl+C) and SIGHUP (a
// closed terminal).
#pragma once

namespace quillon {

// Installs `handler` for each of them (restarting interrupted calls), except for one that was
// ignored when the program started (nohup, a background job): that one stays ignored.
void CatchStopSignals(void (*handler)(int));

} // namespace quillon
