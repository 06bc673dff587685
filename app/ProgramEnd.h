// Ends that do not come through the window's close box: signals from the system or the
// terminal, and the end of the desktop session.
#pragma once

#include <functional>

class QWidget;

namespace quillon {

// SIGTERM, SIGINT and SIGHUP (shutdown, Ctrl+C, a closed terminal) close `window` as its
// close box does and end the event loops, so that the program's exit save runs. A signal that
// was ignored when the program started (nohup, a background job) stays ignored; a second
// signal ends the program at once, removing the named temporary of a file being written.
void CloseOnTerminationSignals(QWidget& window);

// The session may end the program without a close; `save` runs when the session ends.
void SaveAtSessionEnd(std::function<void()> save);

} // namespace quillon
