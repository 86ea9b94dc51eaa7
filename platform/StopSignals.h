// Stop signals: SIGINT, SIGTERM and SIGHUP ask the program to end in order (close its window,
// answer an open message box, release its devices, write its logs); a second one ends the
// process at once by the default action of that signal.
//
// The platform is linked into each deliverable, so each one that watches has a handler and a
// count of its own. A handler finds the one installed before it (another deliverable's) and
// calls it as well, so every watching deliverable counts every signal; the first one
// installed ends the process at the second signal. SDL's own handlers (which only queue a quit
// event) are switched off and replaced. A signal that is ignored when the watch starts (as
// nohup leaves SIGHUP) stays ignored.
#pragma once

namespace platform {

// Installs this deliverable's handlers; later calls do nothing. Call on the main thread
// before SDL starts where possible (SDL then installs none of its own).
void WatchStopSignals();

// Stop signals that reached this deliverable's handler since WatchStopSignals; 0 before.
// Async-signal-safe read of a lock-free counter.
int StopSignalCount();

}  // namespace platform
