// The bottom row beside a pipeline. With standard output a pipe, the other
// programs of the pipeline (head, grep, tee) may write on the console's
// terminal at any moment, at its cursor: a status line drawn there would be
// written over and its tail left beside their text. So the bottom row is
// kept for the status line while the run draws: a scroll region holds the
// other rows, and each status line is drawn on the bottom row in one write
// that puts the cursor back where it was. The region is given back (the
// bottom row cleared) before the program's own texts, at every early end, on
// Ctrl-Z, on a resize and when a pager takes the terminal.
#include "platform/linux/console/bottomrow.h"

#include "platform/common/decimal.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/console/termtext.h"
#include "platform/linux/run/check.h"

#include <time.h>
#include <unistd.h>

#include <atomic>

// Owned by the main thread, which alone sets the row and holds it; an
// ending in the signal thread or a handler (giveBottomRowBack) may only
// take bottomRowHeld and bottomRowShown from true to false, and then gives
// the row back itself, once.
//
// Once the run has begun to end, the row given back stays given back: the
// main thread, which may go on for a moment while another thread ends the
// run, must not take it again. It marks `drawing` before it looks whether
// the ending has begun (endingHasBegun) and writes; an ending marks itself
// begun before it looks at `drawing`, and waits for a write under way to be
// done before its own goes out (both sequentially consistent: one of the
// two always sees the other).
static bool bottomRowStatus;
static std::atomic<bool> drawing {false};
static std::atomic<bool> bottomRowHeld {false};
static std::atomic<unsigned> bottomRow {0}; // the row kept, counted from 1
// A status line stands on the bottom row, not cleared yet: also once the row
// is no longer kept (a pager took the terminal, and its screen may hide it).
static std::atomic<bool> bottomRowShown {false};

static void appendNumber(std::string& out, unsigned value)
{
    char digits[24];
    char* p = formatDecimal(value, digits);
    out.append(p, static_cast<size_t>(digits + sizeof digits - p));
}

// The bottom row given back: the cursor saved, the row cleared, no region,
// the cursor put back. Made in `out` (room for 32), from any thread or
// handler; returns its length.
static unsigned bottomRowRelease(char* out, unsigned row)
{
    static const char SAVE_AND_MOVE[] = "\x1b"
                                        "7\x1b[";
    static const char CLEAR_AND_BACK[] = ";1H\x1b[K\x1b[r\x1b"
                                         "8";
    unsigned n = 0;
    for (const char* c = SAVE_AND_MOVE; *c; c++)
        out[n++] = *c;
    char digits[24];
    for (char* p = formatDecimal(row, digits); p < digits + sizeof digits; p++)
        out[n++] = *p;
    for (const char* c = CLEAR_AND_BACK; *c; c++)
        out[n++] = *c;
    return n;
}

void keepStatusOnBottomRow()
{
    bottomRowStatus = consoleIsScreen();
}

bool statusOnBottomRow()
{
    return bottomRowStatus;
}

bool bottomRowKept()
{
    return bottomRowHeld;
}

// A row is made below the cursor when it stands on the bottom row (down a
// line, scrolling there, and back up, in the same column), then the scroll
// region is set to the rows above it (which moves the cursor home: it is
// saved and put back).
bool holdBottomRow(unsigned rows)
{
    VEXIL_ASSERT(gettid() == getpid()); // the main thread's alone
    if (bottomRowHeld)
        return true;
    // A region of one row is refused by terminals: with fewer than three
    // rows the run draws no status line while it shares the terminal.
    if (rows < 3)
        return false;
    std::string hold = "\x1b"
                       "D\x1b"
                       "M\x1b"
                       "7\x1b[1;"; // index, reverse index; save; region
    appendNumber(hold, rows - 1);
    hold += "r\x1b"
            "8"; // cursor back
    drawing = true;
    bool closed = endingHasBegun();
    if (!closed) {
        bottomRow = rows;
        bottomRowHeld = true;
        passOnConsoleInPlace(hold);
    }
    drawing = false;
    return !closed;
}

void drawOnBottomRow(const std::string& status, unsigned width)
{
    VEXIL_ASSERT(gettid() == getpid() && bottomRowHeld);
    std::string line = "\x1b"
                       "7\x1b["; // save cursor; to the bottom row
    appendNumber(line, bottomRow);
    line += ";1H";
    if (width > 0)
        appendFitted(line, status.data(), status.size(), width - 1);
    else
        screenText(&line, status.data(), status.size(), TEXT_FROM_OUTSIDE);
    line += "\x1b[K\r\x1b"
            "8"; // erase to end of line; cursor back
    drawing = true;
    if (!endingHasBegun()) {
        bottomRowShown = true;
        passOnConsoleInPlace(line);
    }
    drawing = false;
}

void releaseBottomRow(bool clear)
{
    if (!bottomRowHeld && !(clear && bottomRowShown))
        return;
    bottomRowHeld = false;
    if (clear)
        bottomRowShown = false;
    char release[32];
    passOnConsoleInPlace(clear ? std::string(release, bottomRowRelease(release, bottomRow))
                               : std::string("\x1b"
                                             "7\x1b[r\x1b"
                                             "8"));
}

// The rows below the cursor are cleared from the start of the next, made
// first (as holdBottomRow makes it), and the rest of the cursor's row on its
// own: a clearing to the end of the screen from its first column of its
// first row would move the whole screen, the old row's pieces with it, into
// the terminal's history first (tmux does so).
void letGoOfBottomRowOnResize()
{
    if (!bottomRowHeld)
        return;
    bottomRowHeld = false;
    bottomRowShown = false;
    passOnConsoleInPlace("\x1b"
                         "7\x1b[r\x1b"
                         "8" // save; no region; cursor back
                         "\x1b"
                         "D\x1b"
                         "M\x1b[K" // a row below; the rest of this one cleared
                         "\x1b"
                         "7\x1b"
                         "E\x1b[J\x1b"
                         "8"); // save; next row; erase to end of screen; back
}

void forgetBottomRow()
{
    bottomRowStatus = false;
    bottomRowHeld = false;
    bottomRowShown = false;
}

void giveBottomRowBack(int fd)
{
    // A hold or a draw under way goes out first: a write that the terminal
    // does not take keeps the ending no longer than a moment, and the main
    // thread (a fault in its own write, Ctrl-Z) never waits for itself.
    const timespec step = {0, 1000 * 1000};
    bool mainThread = gettid() == getpid();
    for (int i = 0; i < 100 && drawing && !mainThread; i++)
        nanosleep(&step, nullptr);
    bool held = true;
    bool shown = bottomRowShown.exchange(false);
    if (bottomRowHeld.compare_exchange_strong(held, false) || shown) {
        char release[32];
        ssize_t ignored = write(fd, release, bottomRowRelease(release, bottomRow));
        (void)ignored;
    }
}
