// The console (the controlling terminal, or standard error without one),
// the keyboard, the listing stream on standard output, start-up and exit.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/linux/cmdline.h"
#include "platform/linux/console.h"
#include "platform/linux/failure.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/longread.h"
#include "platform/linux/signals.h"
#include "platform/linux/stdfds.h"
#include "platform/linux/terminal.h"
#include "platform/linux/termtext.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>

static int consoleFd = STDERR_FILENO;
// A terminal console shows status lines and clears lines; standard error in
// its place (no controlling terminal) gets the program's own texts alone.
static bool consoleScreen;
// The same two, for the signal thread's last line.
static std::atomic<int> endingFd{STDERR_FILENO};
static std::atomic<bool> endingScreen{false};
// A run started with hang-ups ignored (nohup) has asked to outlive its
// terminal: when it goes, the console moves to standard error.
static bool hangupIgnored;
static unsigned screenWidth;      // columns; 0 when unknown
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
static int64_t heldSince;         // when the oldest byte held was written; 0: none
static const int64_t HOLD_NS = 15 * 1000 * 1000; // well below what a person notices
static const size_t HOLD_MOST = 4096;

// A status line not drawn (no terminal, or a run in the background): the
// carriage return that closes it is not written either.
static bool statusDropped;
static bool statusDrawn;          // a status line being drawn, not yet closed
// Where the status lines held in consoleBuffer begin (npos: none held). A
// run stopped and continued in the background, or one whose terminal a
// pager took meanwhile, must not draw the ones it held.
static size_t statusHeldFrom = std::string::npos;

// What the console's current row holds, as far as it has been passed on;
// read by the signal thread to leave a clean line.
enum Row { ROW_EMPTY, ROW_STALE, ROW_MID };
static std::atomic<int> rowState{ROW_EMPTY};

static bool listingIsTerminal;
// Standard output is the console's terminal: listing lines and the status
// line share its rows.
static bool listingOnConsole;
static std::string listingBuffer;
static const size_t LISTING_BUFFER_SIZE = 64 * 1024;

static const char CLEAR[] = "\x1b[K"; // erase to end of line

static void onResize(int)
{
    resized = 1;
}

static void readScreenWidth()
{
    winsize ws;
    screenWidth = ioctl(consoleFd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

void startPlatform(int argc, char** argv)
{
    takeCommandLine(argc, argv);

    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN;            // a closed pipe or a size limit is a failed write
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
    struct sigaction found;
    hangupIgnored = sigaction(SIGHUP, nullptr, &found) == 0 && !(found.sa_flags & SA_SIGINFO) &&
                    found.sa_handler == SIG_IGN;
    startSignals();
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

static int64_t monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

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

// Throws away the status lines held and not yet passed on; the rest of a
// status line being drawn is not written either.
static void dropHeldStatus()
{
    if (statusHeldFrom != std::string::npos) {
        consoleBuffer.resize(statusHeldFrom);
        statusHeldFrom = std::string::npos;
    }
    if (statusDrawn) {
        statusDrawn = false;
        statusDropped = true;
    }
}

void passOnConsole()
{
    if (statusHeldFrom != std::string::npos && !mayDraw())
        dropHeldStatus();
    statusHeldFrom = std::string::npos;
    heldSince = 0;
    if (consoleBuffer.empty())
        return;
    int after = rowAfter(consoleBuffer, rowState);
    rowState = ROW_MID;  // a write under way may stop anywhere
    int fd = consoleFd;
    writeAll(consoleFd, consoleBuffer.data(), consoleBuffer.size(), PLACE_CONSOLE);
    // A console that moved to standard error meanwhile got its own texts.
    if (fd == consoleFd)
        rowState = after;
    consoleBuffer.clear();
    plainBuffer.clear();
}

// Passes on what the console holds once it has waited long enough.
static void passOnConsoleWhenDue()
{
    if (heldSince != 0 && monotonicNs() - heldSince >= HOLD_NS)
        passOnConsole();
}

// The program's own text, as it reaches the screen and as it would reach a
// console without a terminal.
static void appendOwn(const char* text, unsigned length)
{
    screenText(&consoleBuffer, text, length, true);
    if (keepPlain)
        screenText(&plainBuffer, text, length, true);
}

void beforeLongRead()
{
    passOnConsole();
}

// The pieces of one console line are gathered and passed on by
// consoleWrite, which every line of the program's ends with; on a terminal
// it may hold them a moment longer.
void consoleWrite(const char* text, unsigned length)
{
    noticeBreak();
    bool closesStatus = statusDrawn && length == 1 && text[0] == '\r';
    statusDrawn = false;
    if (statusDropped) {
        statusDropped = false;
        if (length == 1 && text[0] == '\r')
            return;
    }
    appendOwn(text, length);
    // The program's own text is shown whatever comes: what it follows too.
    if (!closesStatus)
        statusHeldFrom = std::string::npos;
    if (!consoleGathers || consoleBuffer.size() >= HOLD_MOST)
        passOnConsole();
    else if (heldSince == 0)
        heldSince = monotonicNs();
    else
        passOnConsoleWhenDue();
}

void consoleWriteName(const char* text, unsigned length)
{
    noticeBreak();
    // Progress is for a screen in the foreground: a log must not grow with
    // every directory walked, nor a shell's prompt be drawn over.
    if (!mayDraw()) {
        dropHeldStatus();
        statusDropped = true;
        return;
    }
    retakeRunMode();
    if (statusHeldFrom == std::string::npos)
        statusHeldFrom = consoleBuffer.size();
    statusDrawn = true;
    if (resized) {
        resized = 0;
        readScreenWidth();
    }
    // The status line must never wrap: the last column stays free.
    if (screenWidth > 0)
        appendFitted(consoleBuffer, text, length, screenWidth - 1);
    else
        screenText(&consoleBuffer, text, length, false);
}

void consoleWriteNumber(int64_t value)
{
    noticeBreak();
    char digits[24];
    char* p = formatSignedDecimal(value, digits);
    appendOwn(p, static_cast<unsigned>(digits + sizeof digits - p));
}

void clearToLineEnd()
{
    noticeBreak();
    if (statusDropped || !consoleScreen || (!statusDrawn && tcgetpgrp(consoleFd) != getpgrp()))
        return;
    consoleBuffer += CLEAR;
}

bool keyWaiting()
{
    noticeBreak();
    // The walk tests for a key often, also where it writes nothing else.
    passOnConsoleWhenDue();
    return keyboardWaiting();
}

uint8_t takeKey()
{
    noticeBreak();
    return keyboardTake();
}

void openListing()
{
    listingIsTerminal = isatty(STDOUT_FILENO);
    // Only the controlling terminal answers with its session. (Set first:
    // not every checker knows that the call fills it in.)
    pid_t session = -1;
    listingOnConsole = listingIsTerminal && consoleScreen &&
                       ioctl(STDOUT_FILENO, TIOCGSID, &session) == 0 && session == getsid(0);
    listingBuffer.reserve(LISTING_BUFFER_SIZE);
}

// Passes on what the listing holds; a refused write is reported at `place`.
static void passOnListing(FailPlace place)
{
    if (listingBuffer.empty())
        return;
    // A write that may block (a full pipe, a slow reader) must not hold the
    // status line back.
    passOnConsole();
    if (listingOnConsole)
        rowState = ROW_MID;
    writeAll(STDOUT_FILENO, listingBuffer.data(), listingBuffer.size(), place);
    if (listingOnConsole)
        rowState = listingBuffer.back() == '\n' ? ROW_EMPTY : ROW_MID;
    listingBuffer.clear();
}

// Passes the buffer on when `length` more bytes would overfill it.
static void makeListingRoom(size_t length)
{
    if (listingBuffer.size() + length > LISTING_BUFFER_SIZE)
        passOnListing(PLACE_LISTING_BUFFER);
}

void listingWrite(const char* text, unsigned length)
{
    makeListingRoom(length);
    listingBuffer.append(text, length);
}

void listingWriteName(const char* text, unsigned length, unsigned width)
{
    unsigned columns = width ? textColumns(text, length) : 0;
    makeListingRoom(width + length);
    listingBuffer.append(paddingBefore(width, columns), ' ');
    // On a terminal a name must not drive it; in a file it stays byte for byte.
    if (listingIsTerminal)
        screenText(&listingBuffer, text, length, false);
    else
        listingBuffer.append(text, length);
}

void listingWriteNumber(uint64_t value, unsigned width)
{
    char digits[24];
    char* p = formatDecimal(value, digits);
    unsigned length = static_cast<unsigned>(digits + sizeof digits - p);
    makeListingRoom(width + length);
    listingBuffer.append(paddingBefore(width, length), ' ');
    listingBuffer.append(p, length);
}

void listingLineBreak()
{
    listingWrite("\r\n", 2);
    // On a terminal each line shows at once, in order with the console.
    if (listingIsTerminal) {
        // A listing line written over the status line: what is left of a
        // longer status text is cleared first, on the console.
        if (listingOnConsole && rowAfter(consoleBuffer, rowState) == ROW_STALE)
            consoleBuffer += CLEAR;
        passOnConsole();
        passOnListing(PLACE_LISTING_LINE);
    }
}

// On a terminal each line has gone already: what is held is a piece of
// one, passed on as the lines are.
void passOnListing()
{
    passOnListing(listingIsTerminal ? PLACE_LISTING_LINE : PLACE_LISTING_BUFFER);
}

void closeListing()
{
    passOnListing();
}

void endProgram(int status)
{
    claimEnding();
    passOnConsole();
    endRun(status);
}

void restoreTerminal()
{
    // Whatever the console still holds goes out first, once and unchecked:
    // the run is ending either way.
    if (!consoleBuffer.empty()) {
        ssize_t ignored = write(consoleFd, consoleBuffer.data(), consoleBuffer.size());
        (void)ignored;
        consoleBuffer.clear();
    }
    // A break that cut a write short leaves no key for the shell either.
    if (breakPending)
        discardKeys();
    leaveRunMode();
}

void writeBreakNotice()
{
    // Written over the status line from its start (the break may come while
    // it is drawn, before its carriage return): what is left of a longer
    // text is cleared.
    if (statusDrawn && consoleScreen)
        consoleBuffer += '\r';
    appendOwn("^C", 2);
    if (consoleScreen)
        consoleBuffer += CLEAR;
    appendOwn("\r\n", 2);
    passOnConsole();
}

void dropConsoleText()
{
    consoleBuffer.clear();
    plainBuffer.clear();
    heldSince = 0;
}

bool listingSharesConsole()
{
    return listingOnConsole;
}

int consoleDescriptor()
{
    return consoleFd;
}

void writeEndingLine(bool breakNotice)
{
    int fd = endingFd;
    if (fd < 0)
        return;
    bool screen = endingScreen;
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

bool consoleHungUp(int fd, int error)
{
    if (fd != consoleFd || !consoleScreen || !hangupIgnored || (error != EIO && error != ENXIO))
        return false;
    // As if there had never been a terminal: no keyboard, no status lines,
    // the program's own texts on standard error from here on.
    leaveRunMode();
    startKeyboard(-1);
    consoleFd = STDERR_FILENO;
    consoleScreen = false;
    consoleGathers = false;
    listingOnConsole = false;
    keepPlain = false;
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
