// The listing stream on standard output: buffered for a file or a pipe,
// whole lines held a moment on a terminal, a name kept from driving a
// terminal. Main thread only. What it needs of the console (the console's
// text and status line go first, the row the listing leaves) it asks of
// console.h; the console asks it to pass on the lines held before it writes.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/linux/console/bottomrow.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/listing.h"
#include "platform/linux/console/listingwriter.h"
#include "platform/linux/console/termtext.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/run/ending.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/search/processors.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
static ino_t listingPipe; // standard output's pipe, when it is one
// Listing bytes have gone into the pipe since its reader was last waited for.
static bool listingPassed;
// How often a write held by a slow reader looks at who has the terminal.
static const int WATCH_EVERY_MS = 20;
// On a terminal each write costs about as much as a line's bytes, and the
// walk waits in it: whole lines are held and passed on together, before
// anything the console writes (passOnHeldListing), when the buffer is full,
// and once the oldest has waited LISTING_HOLD_NS, well within the 20 ms a
// line may be held. The terminal gets the same texts in the same order.
static size_t listingLineStart;  // where the line not yet ended begins in listingBuffer
static int64_t listingHeldSince; // coarse clock when the oldest line held ended; 0: none
static const int64_t LISTING_HOLD_NS = 10 * 1000 * 1000;
// Even so the walk pays for every byte a terminal takes, its output
// processing done in the writer's call. On the console's own terminal, with
// a second processor to do it on, the lines go to a writer thread instead
// (listingwriter.h): handed over whenever it is idle and this much is held,
// or waited for once the oldest line has been held LISTING_HOLD_NS, the
// buffer is full, or anything else is to reach the terminal.
enum ListingWriterUse {
    WRITER_UNTRIED,
    WRITER_RUNNING,
    WRITER_NONE, // the main thread writes
};
static ListingWriterUse listingWriter;
static const size_t HAND_OVER_AT = 16 * 1024;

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
        listingPipe = st.st_ino;
    }
    if (pipe)
        keepStatusOnBottomRow();
}

// How many of the listing's bytes from `at` (of its first `length`) one
// write passes on, `most` at most: beside a pipeline reader on the console's
// terminal, whole lines (a line longer than `most` alone goes in pieces).
// The pipe is given them in writes it takes whole (at most PIPE_BUF bytes,
// or all that fits an empty pipe), so a reader that writes what it has read
// (cat) ends each of its writes at a line's end, and the terminal takes each
// of them whole. A status line drawn between two of them then never finds
// the reader's cursor waiting at the right margin to wrap, a state that
// some terminals (tmux) forget on restoring the cursor, which would cost the
// reader's next character.
static size_t pieceAt(size_t at, size_t length, size_t most)
{
    size_t n = length - at < most ? length - at : most;
    if (!statusOnBottomRow() || at + n == length)
        return n;
    const char* from = listingBuffer.data() + at;
    const void* end = memrchr(from, '\n', n);
    return end ? static_cast<size_t>(static_cast<const char*>(end) + 1 - from) : n;
}

// Of the first `length` bytes the listing holds, those a pipe is given now:
// beside a pipeline reader on the console's terminal, up to the end of the
// last whole line among them (pieceAt), the rest kept for the next.
static size_t wholeLinesOf(size_t length)
{
    if (!statusOnBottomRow() || length == 0)
        return length;
    const void* end = memrchr(listingBuffer.data(), '\n', length);
    return end ? static_cast<size_t>(static_cast<const char*>(end) + 1 - listingBuffer.data())
               : length;
}

// Whether the pipe surely takes `length` listing bytes whole, in one write
// that no reader sees a part of: it is empty, and they fit.
static bool pipeTakesWhole(size_t length)
{
    int unread = 0;
    return listingPipeSize > 0 && length <= static_cast<size_t>(listingPipeSize)
        && ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread == 0;
}

// Whether passing on `length` listing bytes may wait for the reader: the
// pipe has no room for them all. Given whole lines a piece at a time, a
// pipe's pages may hold fewer bytes than its count of them says: then any
// piece may wait.
static bool listingMayWait(size_t length)
{
    if (listingPipeSize == 0)
        return false;
    if (statusOnBottomRow())
        return true;
    int unread = 0;
    return ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0
        && static_cast<size_t>(listingPipeSize - unread) < length;
}

// A write that will wait for a slow reader goes a piece at a time (a pipe
// that polls writable takes PIPE_BUF bytes without waiting), so that while
// it waits the status line waiting is drawn at its turn and not before, and
// a pager that takes the terminal meanwhile finds the bottom row given back
// at once. Once neither is to be watched, the rest of the first `length`
// bytes is left in the buffer; returns how many went.
static size_t passOnListingToSlowReader(FailPlace place, size_t length)
{
    size_t at = 0;
    while (at < length) {
        int due = statusDueInMs();
        bool watching = bottomRowKept();
        if (due < 0 && !watching)
            break;
        int wait = due < 0 || (watching && due > WATCH_EVERY_MS) ? WATCH_EVERY_MS : due;
        pollfd p = {STDOUT_FILENO, POLLOUT, 0};
        int ready = wait == 0 ? 0 : poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR && breakPending)
            endRunAs(END_BREAK_IN_WRITE); // as a write that a break cuts short
        if (ready < 0 && errno != EINTR)
            break;
        watchTerminalWhileWaiting();
        if (ready <= 0)
            continue;
        size_t n = pieceAt(at, length, PIPE_BUF);
        writeAll(STDOUT_FILENO, listingBuffer.data() + at, n, place);
        listingPassed = true;
        at += n;
    }
    listingBuffer.erase(0, at);
    listingLineStart = listingLineStart > at ? listingLineStart - at : 0;
    return at;
}

// Whether the listing goes through the writer thread: tried at the first
// lines to pass on, on the console's own terminal with more than one
// processor to run on.
static bool throughWriter()
{
    if (listingWriter != WRITER_UNTRIED)
        return listingWriter == WRITER_RUNNING;
    listingWriter = WRITER_NONE;
    // The buffer and the batch as large as the buffer alone was: the walk
    // runs no further ahead of the screen than twice that, so that a key
    // typed at a line it shows still finds the walk near that line.
    if (listingOnConsole && processorsAllowed() > 1 && startListingWriter(LISTING_BUFFER_SIZE))
        listingWriter = WRITER_RUNNING;
    return listingWriter == WRITER_RUNNING;
}

// Hands the first `length` bytes held (whole lines) to the writer once it
// has written what it holds, the console's own text first; with `wait`,
// returns once they are on the terminal.
static void handToWriter(FailPlace place, size_t length, bool wait)
{
    finishListingWriter();
    if (length > listingBuffer.size())
        length = listingBuffer.size();
    if (length > 0) {
        passOnConsole();
        handListingOver(listingBuffer.data(), length, place);
        listingPassed = true;
        listingBuffer.erase(0, length);
        listingLineStart = listingLineStart > length ? listingLineStart - length : 0;
        listingHeldSince = 0;
    }
    if (wait)
        finishListingWriter();
}

// Passes on the first `length` bytes the listing holds (into a pipe beside
// a reader on the terminal, unless `whole`, up to the last line's end among
// them); a refused write is reported at `place`.
static void passOnListing(FailPlace place, size_t length, bool whole = false)
{
    if (length == 0 && listingWriter != WRITER_RUNNING)
        return;
    if (listingWriter == WRITER_RUNNING) {
        handToWriter(place, length, true);
        return;
    }
    size_t most = statusOnBottomRow() ? PIPE_BUF : length; // a write's bytes
    // A write that may block (a full pipe, a slow reader) must not hold the
    // status line back; on the console's terminal the console goes first.
    if (listingOnConsole) {
        passOnConsole();
    } else {
        passOnConsoleInForeground();
        if (!listingIsTerminal && !whole)
            length = wholeLinesOf(length);
        // Beside a reader on the terminal, whole lines: all at once into an
        // empty pipe that holds them, else a piece at a time (pieceAt). The
        // walk may stay here a while: the directory it is in is shown, at the
        // status line's pace.
        if (statusOnBottomRow() && pipeTakesWhole(length))
            most = length;
        else if ((statusWaiting() || bottomRowKept()) && listingMayWait(length))
            length -= passOnListingToSlowReader(place, length);
    }
    // The console's own passing on took the lines held.
    if (length > listingBuffer.size())
        length = listingBuffer.size();
    if (length == 0)
        return;
    if (listingOnConsole)
        setConsoleRow(ROW_MID);
    for (size_t at = 0, n; at < length; at += n) {
        n = pieceAt(at, length, most);
        writeAll(STDOUT_FILENO, listingBuffer.data() + at, n, place);
    }
    listingPassed = true;
    if (listingOnConsole)
        setConsoleRow(listingBuffer[length - 1] == '\n' ? ROW_EMPTY : ROW_MID);
    listingBuffer.erase(0, length);
    listingLineStart = listingLineStart > length ? listingLineStart - length : 0;
    listingHeldSince = 0;
}

// Passes on all the listing holds.
static void passOnListing(FailPlace place)
{
    passOnListing(place, listingBuffer.size(), true);
}

void passOnHeldListing()
{
    if (listingIsTerminal)
        passOnListing(PLACE_LISTING_LINE, listingLineStart);
}

bool listingHoldsLines()
{
    return listingLineStart > 0 || (listingWriter == WRITER_RUNNING && listingWriterBusy());
}

void passOnListingWhenDue()
{
    if (listingWriter == WRITER_RUNNING)
        letListingWriterGoOn();
    if (listingHeldSince == 0)
        return;
    bool due = coarseNow() - listingHeldSince >= LISTING_HOLD_NS;
    if (listingIsTerminal && throughWriter()) {
        if (due || (listingLineStart >= HAND_OVER_AT && !listingWriterBusy()))
            handToWriter(PLACE_LISTING_LINE, listingLineStart, false);
    } else if (due) {
        passOnHeldListing();
    }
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
    if (listingIsTerminal && throughWriter())
        handToWriter(PLACE_LISTING_LINE, listingLineStart, false);
    else if (listingIsTerminal)
        passOnHeldListing();
    else
        passOnListing(PLACE_LISTING_BUFFER, listingBuffer.size());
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
        listingHeldSince = coarseNow();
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

// ---- The pipe's reader on the same terminal

namespace {

enum ReaderState {
    READERS_GONE,    // no process looked at holds the pipe to read it
    READERS_WAITING, // each asleep, but not in a write to a terminal
    READERS_BUSY,    // one is running, or writing what it read on a terminal
    READERS_STOPPED, // one is stopped (Ctrl-Z, a debugger)
};

// Reads the small file `path` into `out` (room for `size`), ended by a
// zero; its length, 0 when it cannot be read.
size_t readSmall(const char* path, char* out, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, out, size - 1) : -1;
    if (fd >= 0)
        close(fd);
    out[n > 0 ? n : 0] = 0;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Whether process `pid` holds the listing's pipe open for reading.
bool readsPipe(pid_t pid)
{
    char link[64], path[300], target[64];
    int linkLength = snprintf(link, sizeof link, "pipe:[%llu]",
                              static_cast<unsigned long long>(listingPipe));
    snprintf(path, sizeof path, "/proc/%d/fd", pid);
    DIR* fds = opendir(path);
    if (!fds)
        return false;
    bool reads = false;
    while (dirent* f = readdir(fds)) {
        if (f->d_name[0] == '.')
            continue;
        snprintf(path, sizeof path, "/proc/%d/fd/%s", pid, f->d_name);
        ssize_t n = readlink(path, target, sizeof target);
        if (n != linkLength || memcmp(target, link, static_cast<size_t>(n)) != 0)
            continue;
        // The reading end: opened neither write-only nor read-write.
        snprintf(path, sizeof path, "/proc/%d/fdinfo/%s", pid, f->d_name);
        char info[256];
        readSmall(path, info, sizeof info);
        const char* flags = strstr(info, "flags:");
        if (!flags || (strtoul(flags + 6, nullptr, 8) & O_ACCMODE) == O_RDONLY) {
            reads = true;
            break;
        }
    }
    closedir(fds);
    return reads;
}

// Where each process that holds the pipe's reading end stands (of the
// run's own process group alone, with `groupOnly`), from /proc: one
// running, or asleep in a write to a terminal, is busy showing what it
// read; one asleep anywhere else has shown it. Where a process sleeps
// cannot always be read: then it counts as waiting.
ReaderState pipeReaders(bool groupOnly)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return READERS_WAITING;
    pid_t self = getpid(), group = getpgrp();
    bool any = false, busy = false, stopped = false;
    while (dirent* e = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0 || pid == self)
            continue;
        char path[64], stat[512], wchan[64];
        snprintf(path, sizeof path, "/proc/%d/stat", pid);
        readSmall(path, stat, sizeof stat);
        // pid (comm) state ppid pgrp ...: the name may hold anything.
        const char* end = strrchr(stat, ')');
        char state = '?';
        int ppid = 0, pgrp = 0;
        if (!end || sscanf(end + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || state == 'Z'
            || state == 'X' || (groupOnly && pgrp != group) || !readsPipe(pid))
            continue;
        any = true;
        if (state == 'T' || state == 't') {
            stopped = true;
        } else if (state == 'R' || state == 'D') {
            busy = true;
        } else {
            snprintf(path, sizeof path, "/proc/%d/wchan", pid);
            readSmall(path, wchan, sizeof wchan);
            // Asleep in a write to the terminal: still showing what it read.
            if (strstr(wchan, "wait_woken") || strstr(wchan, "tty"))
                busy = true;
        }
    }
    closedir(proc);
    if (stopped)
        return READERS_STOPPED;
    if (!any)
        return READERS_GONE;
    return busy ? READERS_BUSY : READERS_WAITING;
}

int unreadInPipe()
{
    int unread = 0;
    return ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 ? unread : 0;
}

// Replaces standard output (and standard error, when it is the same pipe)
// with /dev/null: the reader sees the end of its input. Replaced rather
// than closed, so that their numbers are never free for another open.
void leavePipe()
{
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    struct stat st;
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; fd++)
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_ino == listingPipe)
            dup2(null, fd);
    if (null > STDERR_FILENO)
        close(null);
}

} // namespace

bool listingInPipe()
{
    return listingPipe != 0;
}

ReaderOfPipe listingReader()
{
    if (listingPipe == 0)
        return READER_NONE;
    if (pipeReaders(true) != READERS_GONE)
        return READER_IN_GROUP;
    return pipeReaders(false) != READERS_GONE ? READER_ELSEWHERE : READER_NONE;
}

void letReaderShowListing(int console)
{
    if (listingPipeSize == 0 || !listingPassed || !listingBuffer.empty())
        return;
    listingPassed = false;
    // Only the pipeline's own readers share this terminal.
    if (pipeReaders(true) == READERS_GONE)
        return;
    // A few seconds at most, and never for a reader that is stopped or takes
    // nothing for a while (slow for good).
    const int64_t MOST_MS = 3000, STILL_MS = 1000;
    const timespec step = {0, 2 * 1000 * 1000};
    int64_t start = monotonicNow() / 1000000, movedAt = start;
    // First the pipe emptied, as the readers take it.
    for (int last = unreadInPipe(), unread; (unread = unreadInPipe()) > 0; last = unread) {
        noticeBreak();
        int64_t now = monotonicNow() / 1000000;
        if (unread != last)
            movedAt = now;
        if (now - start >= MOST_MS || now - movedAt >= STILL_MS
            || pipeReaders(true) == READERS_STOPPED)
            return;
        nanosleep(&step, nullptr);
    }
    // Then the end of the listing given to them: a reader may hold back
    // what it read until then (grep's lines in its buffer, sort's whole
    // output). They have shown it all once they have gone, or wait asleep
    // elsewhere than in a write on the terminal.
    leavePipe();
    listingPipeSize = 0;
    for (;;) {
        noticeBreak();
        ReaderState readers = pipeReaders(true);
        int queued = 0;
        if (ioctl(console, TIOCOUTQ, &queued) != 0)
            queued = 0;
        if (((readers == READERS_GONE || readers == READERS_WAITING) && queued == 0)
            || readers == READERS_STOPPED || monotonicNow() / 1000000 - start >= MOST_MS)
            return;
        nanosleep(&step, nullptr);
    }
}

bool endListingForPager()
{
    if (listingPipeSize == 0 || (!listingPassed && listingBuffer.empty()))
        return false;
    passOnListing(PLACE_LISTING_BUFFER);
    leavePipe();
    listingPipeSize = 0;
    return true;
}

bool listingSharesConsole()
{
    return listingOnConsole;
}

void listingLeavesConsole()
{
    listingOnConsole = false;
}
