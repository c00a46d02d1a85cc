// Checked writes to standard output, the break, failed writes and the end
// of the program, on DOS. Private to the DOS platform.
#pragma once

#include "platform/common/failure_line.h"

// Puts the break and disk-error handlers of the run in place.
void hookHandlers();

// Ends the run with the break when Ctrl-Break was pressed: the waiting keys
// thrown away, ^C on the console, exit status 255.
void noticeBreak();

// Writes to standard output; reports whether DOS took all of it, and the
// code of the failure when not.
bool writeOut(const char* data, unsigned length, int& code);
// The same for a write that must not fail: a refused one ends the run.
void writeChecked(const char* data, unsigned length, FailPlace place);
