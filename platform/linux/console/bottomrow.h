// The bottom row kept for the status line while another program of the
// pipeline writes on the same terminal: held (a scroll region over the rows
// above it), drawn on, given back, and let go on a resize.
//
// Threads: the main thread holds the row, draws on it and gives it back; the
// signal thread and the handlers (an ending, a fault) may only give back a
// row held or shown (giveBottomRowBack), which moves bottomRowHeld and
// bottomRowShown from true to false by atomic exchanges, so that the row is
// given back once. The workers touch nothing here.
#pragma once

#include <string>

// Standard output is a pipe: status lines keep to the bottom row, where the
// other programs of the pipeline do not write. Main thread, at start.
void keepStatusOnBottomRow();
// Whether status lines keep to the bottom row; whether it is kept now.
bool statusOnBottomRow();
bool bottomRowKept();

// Keeps the bottom row of a screen of `rows` rows for status lines, unless
// it is kept already; false when the screen is too small for it.
bool holdBottomRow(unsigned rows);
// Draws `status` (a directory text) on the row kept, fitted to `width`
// columns (0: unknown).
void drawOnBottomRow(const std::string& status, unsigned width);
// Gives the row back: the scroll region put back and, with `clear`, the
// status line on the row cleared (unless another program's screen shows
// there now: a pager's).
void releaseBottomRow(bool clear);
// The terminal was resized: the region kept is the old size's. Gives it
// back, and clears what lies below the cursor, where pieces of the old row
// may lie now.
void letGoOfBottomRowOnResize();
// The terminal has gone: nothing is kept or drawn from here on.
void forgetBottomRow();

// Gives the row back with one write to `fd`, if it is held or shown; once,
// unchecked, async-signal-safe, from any thread or handler.
void giveBottomRowBack(int fd);
