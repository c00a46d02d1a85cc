// What the console does for the rest of this host's platform: its start,
// what it holds passed on or thrown away, what the listing stream needs of
// it, and for the ends of the run the notices, the last line left clean, a
// hung-up terminal left for standard error. Private to the Linux platform;
// the console's own services are in platform/console.h. The main thread's,
// but for writeEndingLine, which the signal thread and the handlers call
// too (ending.h says when).
#pragma once

#include <string>

// Sets up the console on the controlling terminal (its mode for the run,
// the keyboard, the screen's size) or, without one, on standard error.
// `hangupsIgnored`: the run was started to outlive its terminal (nohup).
void startConsole(bool hangupsIgnored);

// Passes on what the console holds, before work that may take a while or
// anything else that reaches the same terminal.
void passOnConsole();
// The same, unless the run is in the background: then it waits.
void passOnConsoleInForeground();
// Passes on what the console holds, then control text that leaves the
// cursor where it was (the row's state unchanged).
void passOnConsoleInPlace(const std::string& text);
// Throws away the console text not yet passed on.
void dropConsoleText();

// For the listing stream. What the current row holds, as the signal thread
// and the endings read it to leave a clean line:
enum ConsoleRow {
    ROW_EMPTY, // nothing: the cursor at the start of an empty row
    ROW_STALE, // a status line, the cursor back at its start
    ROW_MID,   // text, the cursor after it (or a write under way)
};
void setConsoleRow(ConsoleRow row);
// The console is a terminal's screen (not standard error in its place).
bool consoleIsScreen();
// A status line waits for its turn; the milliseconds until its turn (0:
// due now, -1: none waits); drawing it at once.
bool statusWaiting();
int statusDueInMs();
void drawStatusNow();
// While a write waits for a slow reader: the status line drawn when its
// turn has come, and the bottom row given back once another program (a
// pager) has taken the terminal.
void watchTerminalWhileWaiting();
// A listing line at least `columns` wide is about to be written on the
// console's own terminal, over the status line: what is left of that is
// cleared first.
void listingLineOverStatus(unsigned columns);

// For the endings. ^C and a line break over the status line, and "Not
// enough memory" and a line break over it, held for passOnConsole.
void writeBreakNotice();
void writeMemoryNotice();
// What the console still holds, written once, unchecked.
void writeHeldUnchecked();
// The console's descriptor now.
int consoleDescriptor();
// Leaves the console's cursor at the start of a clean line, with ^C before
// it for a break; unchecked and safe from any thread or handler.
void writeEndingLine(bool breakNotice);

// Gives the bottom row back (bottomrow.h) on the console as the ending
// sees it; for a fault, which writes no last line. Async-signal-safe.
void giveRowBackAtFault();

// Called when a console write failed with `error`: true when the terminal
// has gone under a run that ignores hang-ups, and the console has moved to
// standard error (the write is then done with).
bool consoleHungUp(int fd, int error);
