// How a run writes and how it ends on this host: every write checked, a
// failed write reported and ended at once, the break, the exit. Private to
// the Linux platform.
#pragma once

#include "platform/common/failure_line.h"

#include <signal.h>
#include <stddef.h>

// Set by SIGINT; acted on at the next console write or key test.
extern volatile sig_atomic_t breakPending;

// Writes all of `length` bytes, resuming after partial and interrupted
// writes; a refused write ends the run.
void writeAll(int fd, const char* data, size_t length, FailPlace place);

// Ends the run with the break when one is pending: the waiting keys
// discarded, ^C on the console, exit status 255.
void noticeBreak();

// "Runtime error NNN at SSSS:OOOO." on standard output, exit status NNN.
[[noreturn]] void failedWrite(int code, FailPlace place);

// Puts the terminal back and leaves with `status`.
[[noreturn]] void endRun(int status);
