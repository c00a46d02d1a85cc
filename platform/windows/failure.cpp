// Checked writes to standard output, the break, failed writes and running
// out of memory, on Windows.
#include "platform/windows/failure.h"

#include "platform/console.h"
#include "platform/windows/console.h"
#include "platform/windows/keyboard.h"

volatile LONG breakPending;

void noticeBreak()
{
    if (!breakPending)
        return;
    claimEndingOrWait();
    discardKeys();
    writeBreakNotice();
    passOnListingUnchecked();
    endProgram(255);
}

// ---- writes

static bool outputEndsLine = true; // what standard output took ends a line

bool listingEndsLine()
{
    return outputEndsLine;
}

bool writeWhole(HANDLE handle, const char* data, unsigned length, DWORD& error)
{
    error = ERROR_SUCCESS;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        error = ERROR_INVALID_HANDLE;
        return length == 0;
    }
    // A pipe may take part of a write; the rest follows.
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, data, length, &written, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (written == 0) {
            error = ERROR_DISK_FULL;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

void writeListingBytes(const char* data, unsigned length, FailPlace place)
{
    DWORD error;
    if (length == 0)
        return;
    if (!writeWhole(GetStdHandle(STD_OUTPUT_HANDLE), data, length, error))
        failedWrite(error, place);
    outputEndsLine = data[length - 1] == '\n';
}

// A reader that has gone away: the pipe's far end is closed (the system
// says so in three ways, by how far the closing has gone).
static bool readerGone(DWORD error)
{
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE
        || error == ERROR_PIPE_NOT_CONNECTED;
}

void failedWrite(DWORD error, FailPlace place)
{
    claimEndingOrWait();
    int code = error == ERROR_INVALID_HANDLE ? 103 : 101;
    if (readerGone(error)) {
        // The person chose to stop reading: a clean row and the status alone.
        if (consoleIsScreen())
            consoleWriteUnchecked("", 0, true);
        endProgram(101);
    }
    char report[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, place, report);
    // Reporting must not fail in turn: one attempt, its result ignored. A
    // line cut short is ended first.
    DWORD ignored;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!outputEndsLine)
        writeWhole(out, "\r\n", 2, ignored);
    writeWhole(out, report, n, ignored);
    // A person sees why the run ended, whatever standard output is.
    if (!listingOnConsole())
        consoleWriteUnchecked(report, n, true);
    endProgram(code);
}

void consoleFailed(DWORD error)
{
    claimEndingOrWait();
    passOnListingUnchecked();
    int code = error == ERROR_INVALID_HANDLE ? 103 : 101;
    char line[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, PLACE_CONSOLE, line);
    DWORD ignored;
    writeWhole(GetStdHandle(STD_OUTPUT_HANDLE), line, n, ignored);
    endProgram(code);
}

void outOfMemory()
{
    claimEndingOrWait();
    static const char TEXT[] = "Not enough memory\r\n";
    consoleWriteUnchecked(TEXT, sizeof TEXT - 1, true);
    passOnListingUnchecked();
    endProgram(8);
}
