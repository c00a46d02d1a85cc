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

// Implemented by the console: the terminal put back as it was at start, the
// waiting keys thrown away, the listing passed on as far as it can be, and
// ^C written on the console.
void restoreTerminal();
// Passes on what the console holds, before work that may take a while or
// anything else that reaches the same terminal.
void passOnConsole();
void discardKeys();
void passOnListing();
void writeBreakNotice();

// Whether what the listing passed on so far ends a line (true when nothing
// has gone yet).
extern bool listingEndsLine;

// Implemented by the console, for the ends of the run:
// throws away the console text not yet passed on;
void dropConsoleText();
// standard output is the console's terminal;
bool listingSharesConsole();
// the console's descriptor now;
int consoleDescriptor();
// leaves the console's cursor at the start of a clean line, with ^C before
// it for a break; unchecked and safe from any thread or handler;
void writeEndingLine(bool breakNotice);
// called when a console write failed with `error`: true when the terminal
// has gone under a run that ignores hang-ups, and the console has moved to
// standard error (the write is then done with).
bool consoleHungUp(int fd, int error);

// Moves a descriptor that landed on 0, 1 or 2 (closed at start, and to stay
// so) above them. Returns the descriptor to use, or -1.
int keepOffStandard(int fd);
