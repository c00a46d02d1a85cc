// The console on Windows: the process's console screen (CONOUT$), written
// as characters through the console's own calls, and its status line, paced
// and fitted to the window; standard error as the console of a process that
// has none.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/common/screentext.h"
#include "platform/dirsearch.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"

static HANDLE output = INVALID_HANDLE_VALUE;
static HANDLE input = INVALID_HANDLE_VALUE;
static bool screen; // the console is a console screen, not standard error
static DWORD inputModeFound;
static volatile LONG inputModeSet; // the run's mode is in force

static HANDLE openDevice(const wchar_t* name)
{
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

void startConsole()
{
    // The console whatever the standard handles are, as DOS writes to the
    // screen; a process without one (started detached, or by a program
    // with no console) writes to standard error and has no keyboard.
    output = openDevice(L"CONOUT$");
    DWORD mode;
    screen = output != INVALID_HANDLE_VALUE && GetConsoleMode(output, &mode);
    if (!screen) {
        if (output != INVALID_HANDLE_VALUE)
            CloseHandle(output);
        output = GetStdHandle(STD_ERROR_HANDLE);
        return;
    }
    input = openDevice(L"CONIN$");
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &inputModeFound)) {
        input = INVALID_HANDLE_VALUE;
        return;
    }
    // Keys one at a time and not echoed; processed input keeps Ctrl-C a
    // break, sent to the control handler.
    DWORD run = (inputModeFound & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT))
        | ENABLE_PROCESSED_INPUT;
    if (SetConsoleMode(input, run))
        InterlockedExchange(&inputModeSet, 1);
}

void restoreConsoleMode()
{
    if (InterlockedExchange(&inputModeSet, 0))
        SetConsoleMode(input, inputModeFound);
}

bool consoleIsScreen()
{
    return screen;
}

HANDLE consoleOutput()
{
    return output;
}

HANDLE consoleInput()
{
    return input;
}

// ---- writing

// Wide characters on their way to the screen, written in pieces.
static wchar_t pending[512];
static unsigned pendingLength;

static bool flushPending()
{
    DWORD written = 0;
    bool ok = pendingLength == 0
        || WriteConsoleW(output, pending, pendingLength, &written, nullptr);
    pendingLength = 0;
    return ok;
}

static bool putCodePoint(uint32_t c)
{
    if (pendingLength + 2 > sizeof pending / sizeof pending[0] && !flushPending())
        return false;
    if (c >= 0x10000) {
        c -= 0x10000;
        pending[pendingLength++] = static_cast<wchar_t>(0xD800 + (c >> 10));
        pending[pendingLength++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
        pending[pendingLength++] = static_cast<wchar_t>(c);
    }
    return true;
}

// Puts `length` bytes of `text` as the screen shows them.
static bool putText(const char* text, unsigned length, bool valid, bool own)
{
    for (unsigned i = 0; i < length;) {
        ScreenChar sc = nextScreenChar(text + i, length - i, valid, own);
        if (!putCodePoint(sc.shown))
            return false;
        i += sc.bytes;
    }
    return true;
}

// Blanks the line from the cursor to the screen's last column; the cursor
// stays.
static bool clearLine()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!flushPending() || !GetConsoleScreenBufferInfo(output, &info))
        return false;
    DWORD count = info.dwSize.X > info.dwCursorPosition.X
        ? static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X)
        : 0;
    DWORD filled;
    return count == 0
        || FillConsoleOutputCharacterW(output, L' ', count, info.dwCursorPosition, &filled);
}

// ---- the status line

// The walk draws a status line as a name, a clearing and a CR: after the
// name, the other two are its own.
static bool inStatus;
// The row holds a status line with the cursor at its start.
static bool statusOnRow;
bool statusHeld;
// The newest status line's text as the walk gave it, fitted when drawn: the
// window's width is asked for only then.
static char heldText[PATH_TEXT_MAX];
static unsigned heldLength;
static wchar_t statusText[4096];
static unsigned statusLength;
static LARGE_INTEGER lastDrawn;
static bool drawnOnce;

// The pace: at most one status line every 20 ms, the newest kept.
constexpr LONGLONG STATUS_PACE_MS = 20;

static bool paceAllows()
{
    if (!drawnOnce)
        return true;
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (now.QuadPart - lastDrawn.QuadPart) * 1000 >= STATUS_PACE_MS * frequency.QuadPart;
}

static void fitStatus(const char* text, unsigned length);

static void drawStatus()
{
    statusHeld = false;
    fitStatus(heldText, heldLength);
    DWORD written;
    if (!flushPending() || !WriteConsoleW(output, statusText, statusLength, &written, nullptr)
        || !clearLine() || !WriteConsoleW(output, L"\r", 1, &written, nullptr))
        consoleFailed(GetLastError());
    QueryPerformanceCounter(&lastDrawn);
    drawnOnce = true;
    statusOnRow = true;
}

void drawStatusWhenDue()
{
    if (statusHeld && paceAllows())
        drawStatus();
}

// The columns the status line may take: all but the window's last, so that
// it never wraps. Read at every line: the window may have changed.
static unsigned statusRoom()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    unsigned width = GetConsoleScreenBufferInfo(output, &info)
        ? static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1)
        : 80;
    unsigned room = width > 4 ? width - 1 : 3;
    // The text's own room caps a window wider than any there is.
    return room < 2000 ? room : 2000;
}

// Sets the status text to `text` as the screen shows it, its start and end
// joined by "..." when it is wider than the room.
static void fitStatus(const char* text, unsigned length)
{
    statusLength = 0;
    bool valid = validUtf8(text, length);
    unsigned room = statusRoom();
    unsigned total = screenColumns(text, length);
    auto put = [](uint32_t c) {
        // Marks that take no column could outgrow any room: what does not
        // fit the text is left out.
        if (statusLength + 2 > sizeof statusText / sizeof statusText[0])
            return;
        if (c >= 0x10000) {
            c -= 0x10000;
            statusText[statusLength++] = static_cast<wchar_t>(0xD800 + (c >> 10));
            statusText[statusLength++] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            statusText[statusLength++] = static_cast<wchar_t>(c);
        }
    };
    if (total <= room) {
        for (unsigned i = 0; i < length;) {
            ScreenChar sc = nextScreenChar(text + i, length - i, valid, false);
            put(sc.shown);
            i += sc.bytes;
        }
        return;
    }
    Elision e = elide(room);
    unsigned columns = 0, i = 0;
    bool dotsDone = false;
    while (i < length) {
        ScreenChar sc = nextScreenChar(text + i, length - i, valid, false);
        if (columns + sc.columns <= e.head) {
            put(sc.shown);
        } else if (total - columns <= e.tail) {
            if (!dotsDone) {
                for (unsigned d = 0; d < e.dots; d++)
                    put('.');
                dotsDone = true;
            }
            put(sc.shown);
        } else if (!dotsDone) {
            for (unsigned d = 0; d < e.dots; d++)
                put('.');
            dotsDone = true;
        }
        columns += sc.columns;
        i += sc.bytes;
    }
    if (!dotsDone)
        for (unsigned d = 0; d < e.dots; d++)
            put('.');
}

void consoleWriteName(const char* text, unsigned length)
{
    noticeBreak();
    inStatus = true;
    // Progress is for a screen: standard error gets no status lines.
    if (!screen)
        return;
    for (unsigned i = 0; i < length; i++)
        heldText[i] = text[i];
    heldLength = length;
    statusHeld = true;
    drawStatusWhenDue();
}

void clearStatusForListing()
{
    if (!statusOnRow)
        return;
    statusOnRow = false;
    if (!clearLine())
        consoleFailed(GetLastError());
}

// ---- the program's own texts

void consoleWrite(const char* text, unsigned length)
{
    noticeBreak();
    if (inStatus) {
        inStatus = false;
        if (length == 1 && text[0] == '\r')
            return; // the status line's own CR, written with it
    }
    // Text of the program's own takes the row: a status held back is dropped.
    statusHeld = false;
    statusOnRow = false;
    if (!screen) {
        DWORD error;
        if (!writeWhole(output, text, length, error))
            consoleFailed(error);
        return;
    }
    if (!putText(text, length, validUtf8(text, length), true) || !flushPending())
        consoleFailed(GetLastError());
}

void consoleWriteNumber(int64_t value)
{
    char digits[24];
    char* p = formatSignedDecimal(value, digits);
    consoleWrite(p, static_cast<unsigned>(digits + sizeof digits - p));
}

void clearToLineEnd()
{
    noticeBreak();
    if (inStatus)
        return; // the status line's own clearing, drawn with it
    if (screen && !clearLine())
        consoleFailed(GetLastError());
}

void consoleWriteUnchecked(const char* text, unsigned length, bool clean)
{
    if (!screen) {
        DWORD error;
        writeWhole(output, text, length, error);
        return;
    }
    pendingLength = 0;
    if (clean) {
        putCodePoint('\r');
        clearLine();
    }
    putText(text, length, validUtf8(text, length), true);
    flushPending();
    statusOnRow = false;
}

void writeBreakNotice()
{
    if (!screen) {
        consoleWriteUnchecked("^C\r\n", 4, false);
        return;
    }
    // Written over the status line: what is left of a longer text is cleared.
    pendingLength = 0;
    putText("^C", 2, true, true);
    clearLine();
    putText("\r\n", 2, true, true);
    flushPending();
    statusOnRow = false;
}
