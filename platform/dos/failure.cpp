// The break, checked writes, failed writes and the end of the program, on
// DOS.
#include "platform/dos/failure.h"

#include "platform/common/decimal.h"
#include "platform/console.h"
#include "platform/dos/console.h"
#include "platform/dos/bios.h"
#include "platform/dos/keyboard.h"

// ---- the break

extern "C" volatile uint8_t breakPending;
volatile uint8_t breakPending;
extern "C" void onCtrlBreak();
extern "C" void onDosBreak();
extern "C" void onCriticalError();
static FarPointer biosBreakHandler;
static bool breakHooked;

static void takeBackHandlers()
{
    // DOS puts back its own break and error handlers at the end; the BIOS
    // break vector is the program's to restore.
    if (breakHooked)
        setVector(0x1B, biosBreakHandler);
    breakHooked = false;
}

void hookHandlers()
{
    uint16_t segment = ownSegment();
    biosBreakHandler = getVector(0x1B);
    setVector(0x1B, {offsetOf(reinterpret_cast<const void*>(onCtrlBreak)), segment});
    breakHooked = true;
    setVector(0x23, {offsetOf(reinterpret_cast<const void*>(onDosBreak)), segment});
    setVector(0x24, {offsetOf(reinterpret_cast<const void*>(onCriticalError)), segment});
}

void noticeBreak()
{
    if (!breakPending)
        return;
    discardKeys();
    writeBreakNotice();
    passOnListingUnchecked();
    endProgram(255);
}

// A break seen by DOS in its own output: DOS has shown ^C already.
extern "C" [[noreturn]] void breakByDos()
{
    endProgram(255);
}

// ---- writes

[[noreturn]] static void failedWrite(int code, FailPlace place);

bool writeOut(const char* data, unsigned length, int& code)
{
    uint16_t result;
    if (writeHandle(1, data, length, result)) {
        code = result == 6 ? 103 : 101; // 6: the handle is not open
        return false;
    }
    code = 101; // fewer bytes written than asked: the disk is full
    return result == length;
}

void writeChecked(const char* data, unsigned length, FailPlace place)
{
    int code;
    if (length > 0 && !writeOut(data, length, code))
        failedWrite(code, place);
}

// "Runtime error NNN at SSSS:OOOO." on standard output, exit status NNN.
static void failedWrite(int code, FailPlace place)
{
    char line[FAILURE_LINE_MAX];
    unsigned n = formatFailureLine(code, place, line);
    // Reporting must not fail in turn: one attempt, its result ignored.
    int ignored;
    writeOut(line, n, ignored);
    endProgram(code);
}

// ---- the end

#ifdef VEXIL_STACK_REPORT
// The measuring build says how deep the stack went: the start marked it all.
extern "C" char __stack_bottom[], __stack_top[];
static void reportStack()
{
    unsigned untouched = 0;
    while (__stack_bottom + untouched < __stack_top && __stack_bottom[untouched] == 0x5A)
        untouched++;
    char digits[24];
    char* p = formatDecimal(static_cast<unsigned>(__stack_top - __stack_bottom) - untouched,
                            digits);
    static const char LABEL[] = "stack used: ";
    int ignored;
    writeOut(LABEL, sizeof LABEL - 1, ignored);
    writeOut(p, static_cast<unsigned>(digits + sizeof digits - p), ignored);
    writeOut(" bytes\r\n", 8, ignored);
}
#endif

void endProgram(int status)
{
    takeBackHandlers();
#ifdef VEXIL_STACK_REPORT
    reportStack();
#endif
    exitProgram(static_cast<uint8_t>(status));
}

void runAndEnd(int (*program)())
{
    endProgram(program());
}
