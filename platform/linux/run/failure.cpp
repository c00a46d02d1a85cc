// Checked writes, the break, failed writes and the exit.
#include "platform/linux/run/failure.h"

#include "platform/console.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/keyboard.h"
#include "platform/linux/run/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

volatile sig_atomic_t breakPending;
// Whether what the listing passed on so far ends a line (true when nothing
// has gone yet).
static bool listingEndsLine = true;

// A break that cuts a write short: the write is not resumed, and ^C with a
// line break still shows on the console, once and unchecked, for the
// terminal discarded its queued output at Ctrl-C and the person would see
// no sign of it.
[[noreturn]] static void breakInWrite()
{
    claimEnding();
    dropConsoleText();
    discardKeys();
    writeEndingLine(true);
    endRun(255);
}

// The listing's reader went away (`| head` had its lines, a pager quit
// early): the person chose to stop reading, so the run ends quietly, with
// the status of a refused write and no report: what the console holds is
// passed on and the status row cleared, so that the shell's next line lands
// on a clean one.
[[noreturn]] static void readerGone()
{
    claimEnding();
    passOnConsole();
    writeEndingLine(false);
    endRun(101);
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
                listingEndsLine = data[n - 1] == '\n';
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
        int error = n < 0 ? errno : EIO;
        if (place == PLACE_CONSOLE && consoleHungUp(fd, error))
            return;
        if (place != PLACE_CONSOLE && error == EPIPE)
            readerGone();
        // Not open at all is 103; open, but not for writing, the write is
        // refused: 101.
        failedWrite(error == EBADF && fcntl(fd, F_GETFL) < 0 ? 103 : 101, place);
    }
}

void noticeBreak()
{
    if (!breakPending)
        return;
    claimEnding();
    discardKeys();
    writeBreakNotice();
    passOnListing();
    endRun(255);
}

void failedWrite(int code, FailPlace place)
{
    claimEnding();
    // When the console failed, what it held is lost, and the listing so far
    // is still passed on, so that no line listed before the failure is lost.
    // Should that fail too, its own report is the one shown.
    static bool reporting;
    static bool consoleFailed;
    if (place == PLACE_CONSOLE)
        consoleFailed = true;
    if (!reporting) {
        reporting = true;
        if (place == PLACE_CONSOLE) {
            dropConsoleText();
            passOnListing();
        } else {
            passOnConsole(); // the report may go to the same terminal
        }
    }
    // Reporting must not fail in turn: one attempt each, results ignored.
    char line[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, place, line);
    ssize_t ignored;
    if (listingSharesConsole()) {
        // The report takes a clean line of the screen.
        writeEndingLine(false);
    } else if (!listingEndsLine) {
        // On a line of its own, not glued to a line cut short.
        ignored = write(STDOUT_FILENO, "\r\n", 2);
    }
    ignored = write(STDOUT_FILENO, line, n);
    // A person at the console sees why the run ended.
    if (!listingSharesConsole() && !consoleFailed) {
        writeEndingLine(false);
        ignored = write(consoleDescriptor(), line, n);
    }
    (void)ignored;
    endRun(code);
}

void endRun(int status)
{
    claimEnding();
    restoreTerminal();
    _exit(status);
}
