// How a run writes on this host: every write checked, and what ends the run
// from a write or a console operation (a break, a refused write, a reader
// gone), each by its row of ending.h. Private to the Linux platform. The
// main thread's; `breakPending` is set by a handler on the main thread
// (signals.cpp) and only read here.
#pragma once

#include "platform/common/failure_line.h"

#include <signal.h>
#include <stddef.h>

// Set by SIGINT; acted on at the next console write or key test.
extern volatile sig_atomic_t breakPending;

// Writes all of `length` bytes, resuming after partial and interrupted
// writes; a refused write ends the run.
void writeAll(int fd, const char* data, size_t length, FailPlace place);
// Passes on to socket `fd` what it takes of `length` bytes now, without
// waiting for its reader: the count taken (0: none now). A refused send
// ends the run as writeAll's refused write does.
size_t sendWithoutWaiting(int fd, const char* data, size_t length, FailPlace place);

// Whether what the listing passed on so far ends a line (true when nothing
// has gone yet).
bool listingEndsLine();

// Ends the run with the break when one is pending: the waiting keys
// discarded, ^C on the console, exit status 255.
void noticeBreak();

// "Runtime error NNN at SSSS:OOOO." on standard output, exit status NNN.
[[noreturn]] void failedWrite(int code, FailPlace place);
