// The listing stream on standard output: buffered for a file or a pipe,
// whole lines held a moment on a terminal, a name kept from driving a
// terminal. Main thread only. What it needs of the console (the console's
// text and status line go first, the row the listing leaves) it asks of
// console.h; the console asks it to pass on the lines held before it writes.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/listing.h"
#include "platform/linux/console/termtext.h"
#include "platform/linux/run/failure.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

static bool listingIsTerminal;
// Standard output is the console's terminal: listing lines and the status
// line share its rows.
static bool listingOnConsole;
static std::string listingBuffer;
static int listingPipeSize;  // standard output's pipe capacity; 0: not a pipe
static bool listingIsSocket; // a reader may leave it full, as a pipe's may
static const size_t LISTING_BUFFER_SIZE = 64 * 1024;
// On a terminal each write costs about as much as a line's bytes, and the
// walk waits in it: whole lines are held and passed on together, before
// anything the console writes (passOnHeldListing), when the buffer is full,
// and once the oldest has waited LISTING_HOLD_NS, well within the 20 ms a
// line may be held. The terminal gets the same texts in the same order.
static size_t listingLineStart;  // where the line not yet ended begins in listingBuffer
static int64_t listingHeldSince; // coarse clock when the oldest line held ended; 0: none
static const int64_t LISTING_HOLD_NS = 10 * 1000 * 1000;

void openListing()
{
    listingIsTerminal = isatty(STDOUT_FILENO);
    // Only the controlling terminal answers with its session. (Set first:
    // not every checker knows that the call fills it in.)
    pid_t session = -1;
    listingOnConsole = listingIsTerminal && consoleIsScreen()
        && ioctl(STDOUT_FILENO, TIOCGSID, &session) == 0 && session == getsid(0);
    listingBuffer.reserve(LISTING_BUFFER_SIZE);
    struct stat st;
    bool pipe = fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    listingIsSocket = pipe && S_ISSOCK(st.st_mode);
    if (pipe && S_ISFIFO(st.st_mode)) {
        int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        listingPipeSize = size > 0 ? size : 0;
    }
    if (pipe)
        keepStatusOnBottomRow();
}

// Read from memory without a system call, to the kernel's tick: cheap
// enough to read at every line.
static int64_t coarseClockNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Whether passing on `length` listing bytes will wait for the reader: the
// pipe has no room for them all.
static bool listingWillWait(size_t length)
{
    int unread = 0;
    return listingPipeSize > 0 && ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0
        && static_cast<size_t>(listingPipeSize - unread) < length;
}

// Passes on the first `length` bytes the listing holds; a refused write is
// reported at `place`.
static void passOnListing(FailPlace place, size_t length)
{
    if (length == 0)
        return;
    // A write that may block (a full pipe, a slow reader) must not hold the
    // status line back; on the console's terminal the console goes first.
    if (listingOnConsole) {
        passOnConsole();
    } else {
        // The walk may stay here a while: the directory it is in is shown.
        if (statusWaiting() && listingWillWait(length))
            drawStatusNow();
        passOnConsoleInForeground();
    }
    // The console's own passing on took the lines held.
    if (length > listingBuffer.size())
        length = listingBuffer.size();
    if (length == 0)
        return;
    if (listingOnConsole)
        setConsoleRow(ROW_MID);
    writeAll(STDOUT_FILENO, listingBuffer.data(), length, place);
    if (listingOnConsole)
        setConsoleRow(listingBuffer[length - 1] == '\n' ? ROW_EMPTY : ROW_MID);
    listingBuffer.erase(0, length);
    listingLineStart = listingLineStart > length ? listingLineStart - length : 0;
    listingHeldSince = 0;
}

// Passes on all the listing holds.
static void passOnListing(FailPlace place)
{
    passOnListing(place, listingBuffer.size());
}

void passOnHeldListing()
{
    if (listingIsTerminal)
        passOnListing(PLACE_LISTING_LINE, listingLineStart);
}

bool listingHoldsLines()
{
    return listingLineStart > 0;
}

void passOnListingWhenDue()
{
    if (listingHeldSince != 0 && coarseClockNs() - listingHeldSince >= LISTING_HOLD_NS)
        passOnHeldListing();
}

void passOnListingWhileTaken()
{
    if (listingPipeSize == 0 && !listingIsSocket) {
        passOnListing(PLACE_LISTING_BUFFER);
        return;
    }
    passOnConsoleInForeground();
    // A pipe that can be written at all takes PIPE_BUF bytes without
    // waiting, and a socket is sent only what it takes at once: passed on a
    // piece at a time, nothing waits for a reader longer than the poll.
    size_t at = 0;
    while (at < listingBuffer.size()) {
        pollfd p = {STDOUT_FILENO, POLLOUT, 0};
        int ready = poll(&p, 1, READER_STUCK_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        size_t left = listingBuffer.size() - at;
        if (listingIsSocket) {
            at += sendWithoutWaiting(STDOUT_FILENO, listingBuffer.data() + at, left,
                                     PLACE_LISTING_BUFFER);
            continue;
        }
        size_t n = left < PIPE_BUF ? left : PIPE_BUF;
        writeAll(STDOUT_FILENO, listingBuffer.data() + at, n, PLACE_LISTING_BUFFER);
        at += n;
    }
    listingBuffer.clear();
    listingLineStart = 0;
    listingHeldSince = 0;
}

// Passes the buffer on when `length` more bytes would overfill it; on a
// terminal only the lines held, so that a line never goes out in pieces
// around the console's clearing before it.
static void makeListingRoom(size_t length)
{
    if (listingBuffer.size() + length <= LISTING_BUFFER_SIZE)
        return;
    if (listingIsTerminal)
        passOnHeldListing();
    else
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
        screenText(&listingBuffer, text, length, TEXT_FROM_OUTSIDE);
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

// The columns the line being ended takes at least: one for each byte below
// 0x80 (on a terminal every such byte is printable by now), none for the
// others, whatever a terminal makes of them.
static unsigned lineColumnsAtLeast()
{
    unsigned columns = 0;
    for (size_t i = listingLineStart; i + 2 < listingBuffer.size(); i++)
        columns += static_cast<unsigned char>(listingBuffer[i]) < 0x80;
    return columns;
}

void listingLineBreak()
{
    listingWrite("\r\n", 2);
    if (!listingIsTerminal)
        return;
    // On a terminal the line is held, in order with the console: what the
    // console has written before it (the clearing of the status line it is
    // written over) goes first.
    if (listingOnConsole)
        listingLineOverStatus(lineColumnsAtLeast());
    passOnConsole();
    listingLineStart = listingBuffer.size();
    if (listingHeldSince == 0)
        listingHeldSince = coarseClockNs();
    else
        passOnListingWhenDue();
}

// On a terminal the lines held and a piece of one not yet ended.
void passOnListing()
{
    passOnListing(listingIsTerminal ? PLACE_LISTING_LINE : PLACE_LISTING_BUFFER);
}

void closeListing()
{
    passOnListing();
}

bool listingSharesConsole()
{
    return listingOnConsole;
}

void listingLeavesConsole()
{
    listingOnConsole = false;
}
