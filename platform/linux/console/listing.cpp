// The listing stream on standard output: buffered for a file or a pipe,
// each line passed on at once on a terminal, a name kept from driving a
// terminal. Main thread only. What it needs of the console (the console's
// text and status line go first, the row the listing leaves) it asks of
// console.h.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/linux/console/bottomrow.h"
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
#include <unistd.h>

#include <string>

static bool listingIsTerminal;
// Standard output is the console's terminal: listing lines and the status
// line share its rows.
static bool listingOnConsole;
static std::string listingBuffer;
static int listingPipeSize; // standard output's pipe capacity; 0: not a pipe
static const size_t LISTING_BUFFER_SIZE = 64 * 1024;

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
    if (pipe && S_ISFIFO(st.st_mode)) {
        int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        listingPipeSize = size > 0 ? size : 0;
    }
    if (pipe)
        keepStatusOnBottomRow();
}

// Whether passing on `length` listing bytes will wait for the reader: the
// pipe has no room for them all.
static bool listingWillWait(size_t length)
{
    int unread = 0;
    return listingPipeSize > 0 && ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0
        && static_cast<size_t>(listingPipeSize - unread) < length;
}

// Passes on what the listing holds; a refused write is reported at `place`.
static void passOnListing(FailPlace place)
{
    if (listingBuffer.empty())
        return;
    // A write that may block (a full pipe, a slow reader) must not hold the
    // status line back; on the console's terminal the console goes first.
    if (listingOnConsole) {
        passOnConsole();
    } else {
        // The walk may stay here a while: the directory it is in is shown.
        if (statusWaiting() && listingWillWait(listingBuffer.size()))
            drawStatusNow();
        passOnConsoleInForeground();
    }
    // The console's own passing on took the lines held.
    if (listingBuffer.empty())
        return;
    if (listingOnConsole)
        setConsoleRow(ROW_MID);
    writeAll(STDOUT_FILENO, listingBuffer.data(), listingBuffer.size(), place);
    if (listingOnConsole)
        setConsoleRow(listingBuffer.back() == '\n' ? ROW_EMPTY : ROW_MID);
    listingBuffer.clear();
}

void passOnListingWhileTaken()
{
    if (listingPipeSize == 0) {
        passOnListing(PLACE_LISTING_BUFFER);
        return;
    }
    passOnConsoleInForeground();
    // A pipe that can be written at all takes PIPE_BUF bytes without
    // waiting: passed on a piece at a time, nothing waits for a reader
    // longer than the poll.
    size_t at = 0;
    while (at < listingBuffer.size()) {
        pollfd p = {STDOUT_FILENO, POLLOUT, 0};
        int ready = poll(&p, 1, READER_STUCK_MS);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        size_t n = listingBuffer.size() - at < PIPE_BUF ? listingBuffer.size() - at : PIPE_BUF;
        writeAll(STDOUT_FILENO, listingBuffer.data() + at, n, PLACE_LISTING_BUFFER);
        at += n;
    }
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

void listingLineBreak()
{
    listingWrite("\r\n", 2);
    // On a terminal each line shows at once, in order with the console.
    if (listingIsTerminal) {
        if (listingOnConsole)
            listingLineOverStatus();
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

bool listingSharesConsole()
{
    return listingOnConsole;
}

void listingLeavesConsole()
{
    listingOnConsole = false;
}
