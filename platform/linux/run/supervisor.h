// The run in two processes: the one the shell waits for (the supervisor)
// does nothing but wait for the other, which runs the program, and ends as
// soon as that one's ending is done. A process cannot end while one of its
// threads waits in the kernel for a file server that took a request and
// went quiet; the supervisor can, so the shell's prompt comes back all the
// same. Private to the Linux platform. splitRun is the main thread's, the
// one thread then; the supervisor runs on that one thread alone. The run
// tells it the ending is done from the main thread or the signal thread.
#pragma once

#include <sys/types.h>

// Splits the run: returns in the process that runs the program; the
// supervisor never returns from here. Called first thing at start, before
// any thread or descriptor of the run's own. When the split cannot be made,
// returns in the one process, which then runs the program alone.
void splitRun();

// The supervisor's pid, or 0 when the run is in one process.
pid_t runSupervisor();

// The ending is done: the process is about to exit with `status`, or to
// end by signal `sig`. The supervisor ends the same way at once, whether
// this process can end or not, and standard output and error are given up
// (a reader sees their end); with `keepErrors` standard error stays, for a
// report still to come (a sanitizer's, of a fault). Async-signal-safe.
void endingDone(int status);
void endingDoneBySignal(int sig, bool keepErrors = false);
