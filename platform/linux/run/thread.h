// The run's threads other than the main one (the signal thread, the
// read-ahead's workers, the listing's writer): started detached, each with
// the signals it must not take blocked from its first instruction on.
#pragma once

#include <signal.h>
#include <stddef.h>

// Every signal but the processor's faults (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL): what a worker blocks, so that the asynchronous signals stay the
// signal thread's and the main thread's, and a fault on it still reaches
// the handler that puts the terminal back.
sigset_t allButProcessorFaults();

// Starts `body` on a detached thread with `stackBytes` of stack and the
// signals in `blocked` blocked; the caller's own mask is as before. False
// when the thread cannot be started.
bool startThread(void* (*body)(void*), size_t stackBytes, const sigset_t& blocked);
