// The console (the controlling terminal, or standard error without one),
// the keyboard, the listing stream on standard output, start-up and exit.
#include "platform/console.h"

#include "platform/common/decimal.h"
#include "platform/linux/cmdline.h"
#include "platform/linux/ending.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/longread.h"
#include "platform/linux/terminal.h"
#include "platform/linux/termtext.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

static int consoleFd = STDERR_FILENO;
static unsigned screenWidth;      // columns; 0 when unknown
static volatile sig_atomic_t resized;
static std::string consoleBuffer; // written, not yet passed on
// On a terminal each write costs far more than its bytes, so console text is
// held for a moment and passed on in one write with what follows it: the
// terminal receives the same bytes in the same order, just fewer writes.
static bool consoleGathers;
static int64_t heldSince;         // when the oldest byte held was written; 0: none
static const int64_t HOLD_NS = 15 * 1000 * 1000; // well below what a person notices
static const size_t HOLD_MOST = 4096;

static bool listingIsTerminal;
static std::string listingBuffer;
static const size_t LISTING_BUFFER_SIZE = 64 * 1024;

static void onBreak(int)
{
    breakPending = 1;
}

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
    sa.sa_handler = onBreak;            // no SA_RESTART: a break ends a blocked write
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = onResize;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);

    int tty = keepOffStandard(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The controlling terminal is screen and keyboard, in the run's mode
    // until the run ends; without one there is no keyboard.
    if (tty >= 0) {
        consoleFd = tty;
        enterRunMode(tty);
        startKeyboard(tty);
    }
    if (isatty(consoleFd)) {
        readScreenWidth();
        consoleGathers = true;
    }
    consoleBuffer.reserve(256);
}

static int64_t monotonicNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

static void flushConsole()
{
    heldSince = 0;
    if (consoleBuffer.empty())
        return;
    writeAll(consoleFd, consoleBuffer.data(), consoleBuffer.size(), PLACE_CONSOLE);
    consoleBuffer.clear();
}

// Passes on what the console holds once it has waited long enough.
static void flushConsoleWhenDue()
{
    if (heldSince != 0 && monotonicNs() - heldSince >= HOLD_NS)
        flushConsole();
}

void passOnConsole()
{
    flushConsole();
}

void beforeLongRead()
{
    flushConsole();
}

// The pieces of one console line are gathered and passed on by
// consoleWrite, which every line of the program's ends with; on a terminal
// it may hold them a moment longer.
void consoleWrite(const char* text, unsigned length)
{
    noticeBreak();
    screenText(&consoleBuffer, text, length, true);
    if (!consoleGathers || consoleBuffer.size() >= HOLD_MOST)
        flushConsole();
    else if (heldSince == 0)
        heldSince = monotonicNs();
    else
        flushConsoleWhenDue();
}

void consoleWriteName(const char* text, unsigned length)
{
    noticeBreak();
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
    consoleBuffer.append(p, digits + sizeof digits - p);
}

void clearToLineEnd()
{
    noticeBreak();
    consoleBuffer += "\x1b[K"; // erase to end of line
}

bool keyWaiting()
{
    noticeBreak();
    // The walk tests for a key often, also where it writes nothing else.
    flushConsoleWhenDue();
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
    listingBuffer.reserve(LISTING_BUFFER_SIZE);
}

// Passes on what the listing holds.
static void passOn(FailPlace place)
{
    if (listingBuffer.empty())
        return;
    // A write that may block (a full pipe, a slow reader) must not hold the
    // status line back.
    flushConsole();
    writeAll(STDOUT_FILENO, listingBuffer.data(), listingBuffer.size(), place);
    listingBuffer.clear();
}

// Passes the buffer on when `length` more bytes would overfill it.
static void makeListingRoom(size_t length)
{
    if (listingBuffer.size() + length > LISTING_BUFFER_SIZE)
        passOn(PLACE_LISTING_BUFFER);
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
    if (columns < width)
        listingBuffer.append(width - columns, ' ');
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
    if (length < width)
        listingBuffer.append(width - length, ' ');
    listingBuffer.append(p, length);
}

void listingLineBreak()
{
    listingWrite("\r\n", 2);
    // On a terminal each line shows at once, in order with the console.
    if (listingIsTerminal) {
        flushConsole();
        passOn(PLACE_LISTING_LINE);
    }
}

void flushListing()
{
    passOn(PLACE_LISTING_BUFFER);
}

void closeListing()
{
    flushListing();
}

void endProgram(int status)
{
    flushConsole();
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
        keyboardDiscard();
    leaveRunMode();
}

void discardKeys()
{
    keyboardDiscard();
}

void passOnListing()
{
    passOn(listingIsTerminal ? PLACE_LISTING_LINE : PLACE_LISTING_BUFFER);
}

void writeBreakNotice()
{
    // Written over the status line: what is left of a longer text is cleared.
    consoleBuffer += "^C\x1b[K\r\n";
    flushConsole();
}
