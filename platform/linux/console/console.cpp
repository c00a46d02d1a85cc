// The console: the controlling terminal, or standard error without one.
// It holds the program's own texts a moment and passes them on together,
// keeps the newest status line until its turn to be drawn, and knows what
// the current row holds, so that every ending can leave a clean line.
// Main thread only, but for the few fields marked for the signal thread and
// the handlers (writeEndingLine). The listing stream is listing.cpp.
//
// On a terminal the console draws at the terminal's pace: the walk hands it
// a status line for every directory, of which the newest is drawn, the first
// at once and then at most one every 20 ms; who holds the terminal (the
// foreground, a pager) is looked at only when one is drawn. With standard
// output a pipe, another program of the pipeline may write on the same
// terminal at any moment, so the status line keeps to the bottom row, which
// a scroll region keeps free of their text (bottomrow.cpp). (Clearing the
// status row before each batch of listing bytes and holding the next status
// line until the reader has taken them was the other way: a reader's writes
// come after its read, so it would still write over a status line drawn in
// between.)
//
// Contents: the console's state; start; the row; passing on; status lines;
// for the listing stream; the console's services
// (platform/console.h); for the endings; a terminal that hung up.
#include "platform/console.h"

#include "platform/common/decimal.h"
#include "platform/linux/console/bottomrow.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/keyboard.h"
#include "platform/linux/console/listing.h"
#include "platform/linux/console/listingwriter.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/console/termtext.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/stdfds.h"
#include "platform/linux/search/longread.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

// ---- The console's state

static int consoleFd = STDERR_FILENO;
// A terminal console shows status lines and clears lines; standard error in
// its place (no controlling terminal) gets the program's own texts alone.
static bool consoleScreen;
// The same two, for the signal thread's last line.
static std::atomic<int> endingFd {STDERR_FILENO};
static std::atomic<bool> endingScreen {false};
// A run started with hang-ups ignored (nohup) has asked to outlive its
// terminal: when it goes, the console moves to standard error.
static bool hangupIgnored;
static unsigned screenWidth; // columns; 0 when unknown
static unsigned screenRows;  // rows; 0 when unknown
static volatile sig_atomic_t resized;
static std::string consoleBuffer; // written, not yet passed on
// The program's own texts among them, as a console without a terminal
// would get them: kept only while a hang-up may move the console.
static std::string plainBuffer;
static bool keepPlain;
// On a terminal each write costs far more than its bytes, so console text is
// held for a moment and passed on in one write with what follows it: the
// terminal receives the same bytes in the same order, just fewer writes.
static bool consoleGathers;
static int64_t heldSince;                        // when the oldest byte held was written; 0: none
static const int64_t HOLD_NS = 15 * 1000 * 1000; // well below what a person notices
static const size_t HOLD_MOST = 4096;

// Status lines go at the terminal's pace: a walk enters far more
// directories than a screen can show, so only the newest is kept until the
// next may be drawn (the first at once, then at most one per STATUS_EVERY_NS),
// and the checks of who has the terminal are made only when one is drawn.
static std::string statusText; // the newest directory text, not yet drawn
static bool statusPending;     // statusText waits for its turn
// Between the status text and the carriage return that closes it: the
// clearing and the return belong to the status line and go with it.
static bool statusOpen;
// A status line stands on the row as the walk wrote it, drawn or not: the
// listing line that comes next clears it first all the same, so that what
// reaches the terminal besides the status lines does not depend on timing.
// Unless that line covers whatever status line may stand there: while
// statusOnRow, statusWidest is the most bytes of a status text since (none
// takes more columns than bytes), and rowUnderStatus what the row held
// before the first. Clearings left out so let the listing on a terminal go
// in a few large writes.
static bool statusOnRow;
static size_t statusWidest;
static int rowUnderStatus;
static int64_t statusDueAt; // when the next may be drawn (coarse clock)
static const int64_t STATUS_EVERY_NS = 20 * 1000 * 1000;
// When a write that waits for a slow reader next looks at who has the
// terminal (coarse clock).
static int64_t watchDueAt;
// Whether the run was in the foreground at the last look, and when to look
// again: own texts wait while the run is in the background.
static bool foregroundSeen = true;
static int64_t foregroundDueAt;
static sig_atomic_t foregroundContinued; // continuedCount when last looked

// What the console's current row holds, as far as it has been passed on;
// read by the signal thread to leave a clean line.
static std::atomic<int> rowState {ROW_EMPTY};

static const char CLEAR[] = "\x1b[K"; // erase to end of line
// The cursor's row and every row below it cleared, the cursor left where
// it was (at a row's start): the rest of its row apart, then from the start
// of the next row to the end of the screen, a row below made first. One
// erase to the end of the screen from the first column of the first row
// (where tmux leaves the cursor after narrowing a fresh screen) would make
// tmux move the whole screen into its history.
static const char CLEAR_BELOW[] = "\x1b"
                                  "D\x1b"
                                  "M\x1b[K" // a row below; this one cleared
                                  "\x1b"
                                  "7\x1b"
                                  "E\x1b[J\x1b"
                                  "8"; // save; next row; erase to end of screen; back

static void onResize(int)
{
    resized = 1;
}

static void readScreenWidth()
{
    winsize ws;
    bool known = ioctl(consoleFd, TIOCGWINSZ, &ws) == 0;
    screenWidth = known ? ws.ws_col : 0;
    screenRows = known ? ws.ws_row : 0;
}

// ---- Start

void startConsole(bool hangupsIgnored)
{
    hangupIgnored = hangupsIgnored;
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);

    int tty = keepOffStandard(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The controlling terminal is screen and keyboard, in the run's mode
    // until the run ends; without one there is no keyboard.
    if (tty >= 0) {
        // Keys are read through a descriptor of their own, non-blocking;
        // console writes block as any program's would.
        int keys = keepOffStandard(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        if (keys < 0)
            keys = tty;
        consoleFd = tty;
        consoleScreen = true;
        enterRunMode(tty, keys);
        startKeyboard(keys);
        readScreenWidth();
        consoleGathers = true;
        keepPlain = hangupIgnored;
    }
    endingFd = consoleFd;
    endingScreen = consoleScreen;
    consoleBuffer.reserve(256);
}

// ---- The row

// What the row holds after `text` has reached it, from what it was before.
static int rowAfter(const std::string& text, int before)
{
    size_t n = text.size();
    if (n == 0)
        return before;
    if (n >= 3 && text.compare(n - 3, 3, CLEAR) == 0) {
        // Cleared from where the cursor stood: the start of the row or not.
        char c = n > 3 ? text[n - 4] : '\0';
        if (n == 3)
            return before == ROW_MID ? ROW_MID : ROW_EMPTY;
        return c == '\r' || c == '\n' || c == '\b' ? ROW_EMPTY : ROW_MID;
    }
    char last = text[n - 1];
    if (last == '\n')
        return ROW_EMPTY;
    return last == '\r' || last == '\b' ? ROW_STALE : ROW_MID;
}

// Whether the run may draw on the terminal now: not in the background,
// where the terminal is the shell's, nor while another program (a pager)
// has taken the terminal.
static bool mayDraw()
{
    return consoleScreen && tcgetpgrp(consoleFd) == getpgrp() && keyboardOwned();
}

// ---- Passing on

void passOnConsole()
{
    heldSince = 0;
    if (consoleBuffer.empty())
        return;
    // Console text is only ever held once the listing writer has written
    // what it had, and the listing hands it nothing before this.
    VEXIL_ASSERT(!listingWriterBusy());
    int after = rowAfter(consoleBuffer, rowState);
    rowState = ROW_MID; // a write under way may stop anywhere
    int fd = consoleFd;
    writeAll(consoleFd, consoleBuffer.data(), consoleBuffer.size(), PLACE_CONSOLE);
    // A console that moved to standard error meanwhile got its own texts.
    if (fd == consoleFd)
        rowState = after;
    consoleBuffer.clear();
    plainBuffer.clear();
}

// Whether the run holds the terminal's foreground, looked at no more often
// than status lines are drawn. In the background the terminal is the
// shell's: the console's texts wait until the run comes forward or ends.
static bool inForeground()
{
    if (!consoleScreen)
        return true;
    int64_t now = coarseNow();
    // A stop and `bg` may have moved it to the background since.
    if (now >= foregroundDueAt || foregroundContinued != continuedCount) {
        foregroundContinued = continuedCount;
        foregroundSeen = tcgetpgrp(consoleFd) == getpgrp();
        foregroundDueAt = now + STATUS_EVERY_NS;
    }
    return foregroundSeen;
}

// Passes on what the console holds unless the run is in the background.
void passOnConsoleInForeground()
{
    StopHeld held;
    if (inForeground())
        passOnConsole();
}

void passOnConsoleInPlace(const std::string& text)
{
    passOnConsole();
    int before = rowState;
    rowState = ROW_MID;
    int fd = consoleFd;
    writeAll(consoleFd, text.data(), text.size(), PLACE_CONSOLE);
    if (fd == consoleFd)
        rowState = before;
}

// ---- Status lines

// Passes on what the console holds once it has waited long enough.
static void passOnConsoleWhenDue()
{
    if (heldSince != 0 && monotonicNow() - heldSince >= HOLD_NS)
        passOnConsoleInForeground();
}

// After a resize a terminal that re-wraps long rows may have moved pieces
// of the status row below it: with the cursor at the start of a row, that
// row and everything below it are cleared before the next text.
static void followResize()
{
    if (!resized)
        return;
    resized = 0;
    // The region is the old size's: given back, and the rows below the
    // cursor, where the old bottom row's pieces may lie now, cleared.
    letGoOfBottomRowOnResize();
    readScreenWidth();
    if (consoleScreen && rowAfter(consoleBuffer, rowState) != ROW_MID)
        consoleBuffer += CLEAR_BELOW;
}

// Draws the newest status line: the directory text fitted to the screen,
// what is left of a longer one cleared, the cursor back at the row's start.
// Not in the background or while another program has the terminal: then it
// is dropped.
static void drawStatus()
{
    passOnHeldListing();
    statusPending = false;
    statusDueAt = coarseNow() + STATUS_EVERY_NS;
    // Checked and written before a stop can move the run to the background.
    StopHeld held;
    if (!mayDraw()) {
        releaseBottomRow(false);
        return;
    }
    retakeRunMode();
    followResize();
    if (statusOnBottomRow()) {
        if (holdBottomRow(screenRows))
            drawOnBottomRow(statusText, screenWidth);
        return;
    }
    // The status line must never wrap: the last column stays free.
    if (screenWidth > 0)
        appendFitted(consoleBuffer, statusText.data(), statusText.size(), screenWidth - 1);
    else
        screenText(&consoleBuffer, statusText.data(), statusText.size(), TEXT_FROM_OUTSIDE);
    consoleBuffer += CLEAR;
    consoleBuffer += '\r';
    passOnConsole();
}

// Draws the status line waiting when its turn has come.
static void drawStatusWhenDue()
{
    if (statusPending && coarseNow() >= statusDueAt)
        drawStatus();
}

// ---- For the listing stream (listing.cpp)

bool statusWaiting()
{
    return statusPending;
}

int statusDueInMs()
{
    if (!statusPending)
        return -1;
    int64_t left = statusDueAt - coarseNow();
    return left <= 0 ? 0 : static_cast<int>((left + 999999) / 1000000);
}

void drawStatusNow()
{
    drawStatus();
}

void watchTerminalWhileWaiting()
{
    // A resize resets the region at once on some terminals (tmux), and the
    // reader may write on the bottom row from then on: the row is let go of
    // now, not once the write is done.
    if (resized && bottomRowKept()) {
        StopHeld held;
        followResize();
    }
    int64_t now = coarseNow();
    if (statusPending && now >= statusDueAt) {
        drawStatus();
        return;
    }
    // Looked at no oftener than a status line is drawn: a pipe with room
    // gets the write a piece at a time, each after a call here.
    if (now < watchDueAt)
        return;
    watchDueAt = now + STATUS_EVERY_NS;
    StopHeld held;
    if (bottomRowKept() && !mayDraw())
        releaseBottomRow(false);
}

// The row as it stands once the listing has passed on the lines it holds.
static int rowAfterListing()
{
    return rowAfter(consoleBuffer, listingHoldsLines() ? ROW_EMPTY : rowState.load());
}

void listingLineOverStatus(unsigned columns)
{
    // What is left of a longer status text is cleared first, on the console,
    // after the lines held. A status line not yet drawn is not drawn now:
    // the line takes its place.
    statusPending = false;
    bool stale = statusOnRow ? statusWidest > columns || rowUnderStatus == ROW_STALE
                             : rowAfterListing() == ROW_STALE;
    if (resized || stale)
        passOnHeldListing();
    followResize();
    if (stale)
        consoleBuffer += CLEAR;
    statusOnRow = false;
    statusWidest = 0;
}

void setConsoleRow(ConsoleRow row)
{
    rowState = row;
}

bool consoleIsScreen()
{
    return consoleScreen;
}

// ---- The console's services (platform/console.h)

// The program's own text, as it reaches the screen and as it would reach a
// console without a terminal.
static void appendOwn(const char* text, unsigned length)
{
    screenText(&consoleBuffer, text, length, TEXT_OWN);
    if (keepPlain)
        screenText(&plainBuffer, text, length, TEXT_OWN);
}

void beforeLongRead()
{
    // The walk may stay here a while: the lines held and the directory it
    // is in are shown now.
    passOnHeldListing();
    if (statusPending)
        drawStatus();
    passOnConsoleInForeground();
}

// The program's own text is about to reach a terminal that another program
// of the pipeline shows the listing on: it comes after what they show. A
// pager that has the terminal gets the rest of the listing and the end of
// it, and the text waits until the pager has given the terminal back; a
// reader that shows what it reads is let show what the pipe holds. Not once
// the run has begun to end: an ending waits for nobody.
static void afterPipelineReader()
{
    if (!statusOnBottomRow() || endingHasBegun())
        return;
    if (!keyboardOwned()) {
        if (endListingForPager())
            waitForPagerToGiveBack();
    } else if (inForeground()) {
        letReaderShowListing(consoleFd);
    }
}

// consoleWrite once a break has been looked for. The pieces of one console
// line are gathered and passed on by consoleWrite, which every line of the
// program's ends with; on a terminal it may hold them a moment longer. The
// carriage return that closes a status line closes it here.
static void writeOwn(const char* text, unsigned length)
{
    if (statusOpen) {
        statusOpen = false;
        if (length == 1 && text[0] == '\r') {
            if (consoleScreen) {
                if (!statusOnRow)
                    rowUnderStatus = rowAfterListing();
                statusOnRow = true;
                drawStatusWhenDue();
            }
            return;
        }
    }
    passOnHeldListing();
    // The program's own text takes the status line's place.
    statusPending = false;
    statusOnRow = false;
    statusWidest = 0;
    afterPipelineReader();
    followResize();
    releaseBottomRow(true);
    appendOwn(text, length);
    if (!consoleGathers || consoleBuffer.size() >= HOLD_MOST)
        passOnConsoleInForeground();
    else if (heldSince == 0)
        heldSince = monotonicNow();
    else
        passOnConsoleWhenDue();
}

void consoleWrite(const char* text, unsigned length)
{
    noticeBreak();
    writeOwn(text, length);
}

// A status line: kept as the newest, drawn when its turn comes.
void consoleWriteName(const char* text, unsigned length)
{
    noticeBreak();
    statusOpen = true;
    // Progress is for a screen: a log must not grow with every directory.
    if (!consoleScreen)
        return;
    statusText.assign(text, length);
    statusPending = true;
    if (length > statusWidest)
        statusWidest = length;
}

void consoleWriteNumber(int64_t value)
{
    noticeBreak();
    passOnHeldListing();
    char digits[24];
    char* p = formatSignedDecimal(value, digits);
    appendOwn(p, static_cast<unsigned>(digits + sizeof digits - p));
}

// clearToLineEnd once a break has been looked for.
static void clearOwnLine()
{
    // A status line's clearing is drawn with it.
    if (statusOpen || !consoleScreen || tcgetpgrp(consoleFd) != getpgrp())
        return;
    passOnHeldListing();
    afterPipelineReader();
    followResize();
    releaseBottomRow(true);
    consoleBuffer += CLEAR;
}

void clearToLineEnd()
{
    noticeBreak();
    clearOwnLine();
}

bool keyWaiting()
{
    noticeBreak();
    // The walk tests for a key often, also where it writes nothing else:
    // a status line held stays held no longer than its turn.
    drawStatusWhenDue();
    passOnConsoleWhenDue();
    passOnListingWhenDue();
    return keyboardWaiting();
}

uint8_t takeKey()
{
    noticeBreak();
    return keyboardTake();
}

// ---- For the endings (run/ending.cpp)

void writeHeldUnchecked()
{
    if (!consoleBuffer.empty()) {
        ssize_t ignored = write(consoleFd, consoleBuffer.data(), consoleBuffer.size());
        (void)ignored;
        consoleBuffer.clear();
    }
}

void writeBreakNotice()
{
    // Written over the status line from its start (a status line is drawn
    // whole, its carriage return with it): what is left of a longer text is
    // cleared.
    passOnHeldListing();
    statusPending = false;
    releaseBottomRow(true);
    appendOwn("^C", 2);
    if (consoleScreen)
        consoleBuffer += CLEAR;
    appendOwn("\r\n", 2);
}

void writeMemoryNotice()
{
    // Written over the status line, as the break notice is, but as the
    // program's own texts are: no break is looked for, the ending is taken.
    writeOwn("Not enough memory", 17);
    clearOwnLine();
    writeOwn("\r\n", 2);
}

void dropConsoleText()
{
    consoleBuffer.clear();
    plainBuffer.clear();
    heldSince = 0;
}

int consoleDescriptor()
{
    return consoleFd;
}

void writeEndingLine(bool breakNotice)
{
    // The row is as the listing writer left it, and stays so: the line
    // comes after every listing byte written before it, none after it.
    holdListingWriter();
    int fd = endingFd;
    if (fd < 0)
        return;
    bool screen = endingScreen;
    giveBottomRowBack(fd);
    int row = rowState;
    char line[8];
    unsigned n = 0;
    if (breakNotice) {
        line[n++] = '^';
        line[n++] = 'C';
    }
    // A status line's text is cleared; a line cut short is ended.
    if (screen && (breakNotice || row == ROW_STALE)) {
        for (const char* c = CLEAR; *c; c++)
            line[n++] = *c;
    }
    if (breakNotice || row == ROW_MID) {
        line[n++] = '\r';
        line[n++] = '\n';
    }
    if (n > 0) {
        ssize_t ignored = write(fd, line, n);
        (void)ignored;
    }
    rowState = ROW_EMPTY;
}

void giveRowBackAtFault()
{
    int fd = endingFd;
    if (fd >= 0 && endingScreen)
        giveBottomRowBack(fd);
}

// ---- A terminal that hung up

bool consoleHungUp(int fd, int error)
{
    if (fd != consoleFd || !consoleScreen || (error != EIO && error != ENXIO))
        return false;
    if (!hangupIgnored) {
        // The terminal hung up: the kernel refuses its writes a moment
        // before it sends the hang-up, which ends the run by that signal.
        // The write is reported as refused only if none comes.
        const timespec step = {0, 10 * 1000 * 1000};
        for (int i = 0; i < 20; i++)
            nanosleep(&step, nullptr);
        return false;
    }
    // As if there had never been a terminal: no keyboard, no status lines,
    // the program's own texts on standard error from here on.
    leaveRunMode();
    startKeyboard(-1);
    consoleFd = STDERR_FILENO;
    consoleScreen = false;
    consoleGathers = false;
    listingLeavesConsole();
    keepPlain = false;
    statusPending = false;
    forgetBottomRow();
    endingScreen = false;
    endingFd = STDERR_FILENO;
    rowState = ROW_EMPTY;
    std::string own;
    own.swap(plainBuffer);
    if (!own.empty()) {
        writeAll(STDERR_FILENO, own.data(), own.size(), PLACE_CONSOLE);
        rowState = rowAfter(own, ROW_EMPTY);
    }
    return true;
}
