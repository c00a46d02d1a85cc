// Checked writes, and the endings that come from a write or a console
// operation: a break, a refused write, a reader gone.
#include "platform/linux/run/failure.h"

#include "platform/linux/console/console.h"
#include "platform/linux/run/ending.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

volatile sig_atomic_t breakPending;
static bool listingEnds = true; // listingEndsLine

// A break that cuts a write short: the write is not resumed, and ^C with a
// line break still shows on the console, once and unchecked, for the
// terminal discarded its queued output at Ctrl-C and the person would see
// no sign of it.
[[noreturn]] static void breakInWrite()
{
    endRunAs(END_BREAK_IN_WRITE);
}

// The listing's reader went away (`| head` had its lines, a pager quit
// early): the person chose to stop reading, so the run ends quietly, with
// the status of a refused write and no report: what the console holds is
// passed on and the status row cleared, so that the shell's next line lands
// on a clean one.
[[noreturn]] static void readerGone()
{
    endRunAs(END_READER_GONE);
}

// A write refused with `error`: the run ends by the row that says why. Only
// a console that hung up lets it go on (true).
static bool writeRefused(int fd, int error, FailPlace place)
{
    if (place == PLACE_CONSOLE && consoleHungUp(fd, error))
        return true;
    if (place != PLACE_CONSOLE && error == EPIPE)
        readerGone();
    // Not open at all is 103; open, but not for writing, the write is
    // refused: 101.
    failedWrite(error == EBADF && fcntl(fd, F_GETFL) < 0 ? 103 : 101, place);
}

void writeAll(int fd, const char* data, size_t length, FailPlace place)
{
    bool resumed = false;
    while (length > 0) {
        // A break cuts a write short rather than failing it when some bytes
        // have gone: the write is not resumed then either.
        if (resumed && breakPending)
            breakInWrite();
        ssize_t n = write(fd, data, length);
        if (n > 0) {
            if (fd == STDOUT_FILENO)
                listingEnds = data[n - 1] == '\n';
            data += n;
            length -= static_cast<size_t>(n);
            resumed = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            if (breakPending)
                breakInWrite();
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            // Standard output may come non-blocking from the caller: wait,
            // and a break ends the wait as it ends a write.
            pollfd p = {fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno == EINTR && breakPending)
                breakInWrite();
            continue;
        }
        if (writeRefused(fd, n < 0 ? errno : EIO, place))
            return;
    }
}

size_t sendWithoutWaiting(int fd, const char* data, size_t length, FailPlace place)
{
    for (;;) {
        ssize_t n = send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            if (fd == STDOUT_FILENO)
                listingEnds = data[n - 1] == '\n';
            return static_cast<size_t>(n);
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        writeRefused(fd, n < 0 ? errno : EIO, place);
        return 0;
    }
}

bool listingEndsLine()
{
    return listingEnds;
}

void noticeBreak()
{
    if (breakPending)
        endRunAs(END_BREAK_AT_TEST);
}

// When the console failed, what it held is lost, and the listing so far is
// still passed on, so that no line listed before the failure is lost.
// Should that fail too, its own report is the one shown.
void failedWrite(int code, FailPlace place)
{
    endRunAs(END_FAILED_WRITE, code, place);
}
