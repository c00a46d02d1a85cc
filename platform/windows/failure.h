// Checked writes, the break, failed writes and running out of memory, on
// Windows. Private to the Windows platform.
#pragma once

#include "platform/common/failure_line.h"

#include <windows.h>

// Set by the console's control handler on Ctrl-C and Ctrl-Break; acted on
// at the next console write, key take or entry of a directory search.
extern volatile LONG breakPending;

// Claims the end of the run for the main thread; waits for the end when a
// control handler has claimed it.
void claimEndingOrWait();

// Ends the run with the break when one is pending: the waiting keys thrown
// away, ^C on the console, exit status 255.
void noticeBreak();

// Writes all of `length` bytes to `handle`; false when the system refused
// them, with its error.
bool writeWhole(HANDLE handle, const char* data, unsigned length, DWORD& error);

// Writes to standard output; a refused write ends the run, reported at
// `place`.
void writeListingBytes(const char* data, unsigned length, FailPlace place);

// "Runtime error NNN at SSSS:OOOO." on standard output (and on the console
// when that is elsewhere), exit status NNN; a reader gone away ends the run
// quietly with 101. `error` is the system's.
[[noreturn]] void failedWrite(DWORD error, FailPlace place);

// "Not enough memory" on the console, the listing so far passed on, exit
// status 8.
[[noreturn]] void outOfMemory();

// A console write the system refused (`error`): the listing so far is
// passed on, the report goes to standard output only, exit status 101, or
// 103 when the console (standard error) is not open.
[[noreturn]] void consoleFailed(DWORD error);

// Passes on what the listing holds, once and unchecked, for a run that is
// ending by a break.
void passOnListingUnchecked();
// Whether what standard output took so far ends a line (true when nothing
// has gone yet).
bool listingEndsLine();
// Standard output is the console's own screen.
bool listingOnConsole();
