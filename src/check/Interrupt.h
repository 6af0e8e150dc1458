#pragma once
// Ctrl-C (or a SIGTERM) asks the walk to stop at the next entry, as the
// window's stop button does: the table being repaired is finished, the
// summary is written, and the exit status has its "stopped" bit. A second
// signal ends the program at once.

namespace pelmark::check {

void InstallInterruptHandlers();

// The signal that asked for a stop, 0 while none has.
int InterruptSignal();

// A descriptor that becomes readable once a stop was asked for, so a wait
// for an answer on the terminal can end on it; -1 before the handlers are
// installed.
int InterruptFd();

}  // namespace pelmark::check
