// The end of every run: the claim of the ending, and the acts of each row
// of the table in ending.h.
#include "platform/linux/run/ending.h"

#include "platform/console.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/keyboard.h"
#include "platform/linux/console/listing.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/supervisor.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace {

enum Ender {
    NOBODY,
    MAIN_THREAD,
    OFF_MAIN_THREAD,
};
// Who ends the run: moved on as ending.h draws it, by atomic steps alone,
// so that a handler may take part.
std::atomic<int> ender {NOBODY};
static_assert(std::atomic<int>::is_always_lock_free, "the claim is made in handlers too");

// An ending of a row that comes again while that row's acts are under way
// (its report's own passing on failed, memory ran out again as it wrote
// its notice): the acts on the console and the listing are what failed, so
// they are left out the second time. Main thread only.
bool underWay[ENDING_COUNT];
// A write to the console has failed: no report goes there after it.
bool consoleFailed;

// "Runtime error NNN at SSSS:OOOO." on standard output and, when that is
// not the console's terminal, on the console as well. One attempt each,
// results ignored: reporting must not fail in turn.
void reportFailure(int code, FailPlace place)
{
    char line[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, place, line);
    ssize_t ignored;
    if (listingSharesConsole()) {
        // The report takes a clean line of the screen.
        writeEndingLine(false);
    } else if (!listingEndsLine()) {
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
}

} // namespace

void claimEnding()
{
    int nobody = NOBODY;
    if (ender.compare_exchange_strong(nobody, MAIN_THREAD) || nobody == MAIN_THREAD) {
        holdTerminal();
        return;
    }
    for (;;)
        pause();
}

void endRunAs(Ending ending, int status, FailPlace place)
{
    const EndingRow& row = ENDINGS[ending];
    VEXIL_ASSERT(row.claim == CLAIM_FIRST && row.restore == RESTORE_LEAVE);
    claimEnding();
    bool consoleFault = row.notice == NOTICE_FAILURE && place == PLACE_CONSOLE;
    if (consoleFault)
        consoleFailed = true;
    bool again = underWay[ending];
    underWay[ending] = true;
    if (!again) {
        bool drop = row.console == CONSOLE_DROPPED
            || (row.console == CONSOLE_PASSED_ON_OR_DROPPED && consoleFault);
        if (drop)
            dropConsoleText();
        if (row.keys == KEYS_DISCARDED)
            discardKeys();
        if (row.notice == NOTICE_BREAK)
            writeBreakNotice();
        else if (row.notice == NOTICE_NO_MEMORY)
            writeMemoryNotice();
        bool passOn = row.console == CONSOLE_PASSED_ON
            || (row.console == CONSOLE_PASSED_ON_OR_DROPPED && !consoleFault);
        if (passOn)
            passOnConsole();
        if (row.listing == LISTING_PASSED_ON
            || (row.listing == LISTING_PASSED_ON_IF_CONSOLE_FAILED && consoleFault))
            passOnListing();
        else if (row.listing == LISTING_PASSED_ON_WHILE_TAKEN)
            passOnListingWhileTaken();
    }
    switch (row.notice) {
    case NOTICE_BREAK_LINE:
        writeEndingLine(true);
        break;
    case NOTICE_CLEAN_LINE:
        writeEndingLine(false);
        break;
    case NOTICE_FAILURE:
        reportFailure(status, place);
        break;
    case NOTICE_NO_MEMORY_PLAIN: {
        static const char NOTE[] = "Not enough memory\r\n";
        ssize_t written = write(STDERR_FILENO, NOTE, sizeof NOTE - 1);
        (void)written; // the status says it all if even this fails
        break;
    }
    default:
        break;
    }
    // RESTORE_LEAVE. Whatever the console still holds goes out first, once
    // and unchecked: the run is ending either way. A break that cut a write
    // short leaves no key for the shell either.
    writeHeldUnchecked();
    if (breakPending)
        discardKeys();
    leaveRunMode();
    int code = row.status == STATUS_GIVEN ? status : row.status;
    endingDone(code);
    _exit(code);
}

bool actOffMainThread(Ending ending)
{
    const EndingRow& row = ENDINGS[ending];
    VEXIL_ASSERT(row.claim != CLAIM_FIRST && row.console == CONSOLE_LEFT
                 && row.restore != RESTORE_LEAVE);
    if (row.claim == CLAIM_IF_FREE) {
        int nobody = NOBODY;
        if (!ender.compare_exchange_strong(nobody, OFF_MAIN_THREAD))
            return false; // the main thread is ending the run already
    } else {
        // Whatever the main thread was doing, this ends the run.
        ender.store(OFF_MAIN_THREAD);
    }
    if (row.restore == RESTORE_HAND_BACK_AT_FAULT)
        handBackAtFault();
    else
        handBackTerminal();
    if (row.keys == KEYS_DISCARDED)
        discardTyped();
    if (row.notice == NOTICE_BREAK_LINE || row.notice == NOTICE_CLEAN_LINE)
        writeEndingLine(row.notice == NOTICE_BREAK_LINE);
    return true;
}

void endProgram(int status)
{
    endRunAs(END_NORMAL, status);
}
