// Checked writes, the break, failed writes and the exit.
#include "platform/linux/ending.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

volatile sig_atomic_t breakPending;

void writeAll(int fd, const char* data, size_t length, FailPlace place)
{
    bool resumed = false;
    while (length > 0) {
        // A break cuts a write short rather than failing it when some bytes
        // have gone: the write is not resumed then either.
        if (resumed && breakPending)
            endRun(255);
        ssize_t n = write(fd, data, length);
        if (n > 0) {
            data += n;
            length -= static_cast<size_t>(n);
            resumed = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            // A break that interrupts a write ends the run with no text.
            if (breakPending)
                endRun(255);
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            // Standard output may come non-blocking from the caller: wait.
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        failedWrite(n < 0 && errno == EBADF ? 103 : 101, place);
    }
}

void noticeBreak()
{
    if (!breakPending)
        return;
    discardKeys();
    writeBreakNotice();
    passOnListing();
    endRun(255);
}

void failedWrite(int code, FailPlace place)
{
    // When the console failed, the listing so far is still passed on, so that
    // no line listed before the failure is lost. Should that fail too, its
    // own report is the one shown.
    static bool reporting;
    if (!reporting) {
        reporting = true;
        if (place == PLACE_CONSOLE)
            passOnListing();
        else
            passOnConsole(); // the report may go to the same terminal
    }
    // Reporting must not fail in turn: one attempt, its result ignored.
    char line[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, place, line);
    ssize_t ignored = write(STDOUT_FILENO, line, n);
    (void)ignored;
    endRun(code);
}

void endRun(int status)
{
    restoreTerminal();
    _exit(status);
}

int keepOffStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}
