// The signals that end a run from outside (Ctrl-C and those like SIGTERM),
// taken by a thread of their own, so that a run ends on time even while its
// main thread is held in a system call that a caught signal cannot break (a
// file server that stopped answering). Private to the Linux platform. What
// is declared here is the main thread's; the signal thread runs only the
// loop of signals.cpp, which ends the run through ending.h.
#pragma once

// Blocks those signals in the calling (main) thread and starts the thread
// that takes them; a fault or an abort tells the supervisor at once.
// Called once at start, before anything else is shown.
void startSignals();

// Whether `sig` is one whose default action ends the process and that comes
// from outside (the faults and SIGABRT, raised by whichever thread of the
// run faulted or aborted, a worker's included, stay with that thread and its
// handler): the signal thread takes these.
bool comesFromOutside(int sig);

// Whether `sig` is one that a thread of the run raises itself (a fault, an
// abort), whose default action ends the process: the thread's own handler
// takes it.
bool raisedWithin(int sig);

// Whether the signal thread took the ending signals (false: it could not be
// started, and the terminal catches them in handlers instead).
bool signalThreadRunning();
