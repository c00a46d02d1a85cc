// What the console does for the rest of this host's platform: what it holds
// passed on or thrown away, and for the ends of the run the terminal put
// back, the last line left clean, a hung-up terminal left for standard
// error. Private to the Linux platform; the console's own services are in
// platform/console.h.
#pragma once

// Passes on what the console holds, before work that may take a while or
// anything else that reaches the same terminal.
void passOnConsole();
// Throws away the console text not yet passed on.
void dropConsoleText();

// ^C and a line break on the console, written over the status line.
void writeBreakNotice();
// The terminal put back as it was at start, the waiting keys thrown away
// after a break, and what the console holds written once, unchecked.
void restoreTerminal();

// Standard output is the console's terminal.
bool listingSharesConsole();
// The console's descriptor now.
int consoleDescriptor();
// Leaves the console's cursor at the start of a clean line, with ^C before
// it for a break; unchecked and safe from any thread or handler.
void writeEndingLine(bool breakNotice);
// Called when a console write failed with `error`: true when the terminal
// has gone under a run that ignores hang-ups, and the console has moved to
// standard error (the write is then done with).
bool consoleHungUp(int fd, int error);
