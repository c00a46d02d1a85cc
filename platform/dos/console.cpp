// The console (the PC's text screen, written in place), the keyboard through
// the BIOS, the listing stream on standard output, the command tail, the
// break and the end of the program, on DOS.
#include "platform/console.h"

#include "platform/common/cmdtail.h"
#include "platform/common/decimal.h"
#include "platform/common/failure_line.h"
#include "platform/dos/bios.h"


// ---- command tail

// DOS keeps the tail in the program segment prefix, where it is also the
// first transfer area of any search: it is copied before anything else runs.
static char commandTail[128];
static unsigned tailLength;
static struct {
    uint8_t start, length;
} arguments[64];
static int argumentTotal;

static void takeCommandTail()
{
    tailLength = readCommandTail(commandTail);
    unsigned position = 0, start, length;
    while (nextArgument(commandTail, tailLength, position, start, length)) {
        arguments[argumentTotal].start = static_cast<uint8_t>(start);
        arguments[argumentTotal].length = static_cast<uint8_t>(length);
        argumentTotal++;
    }
}

int argumentCount()
{
    return argumentTotal;
}

void argumentText(int index, const char*& text, unsigned& length)
{
    text = commandTail + arguments[index].start;
    length = arguments[index].length;
}

// ---- the screen

static uint16_t screenSegment; // B800h in colour modes, B000h in monochrome
static uint16_t pageStart;     // offset of the shown page in screen memory
static uint8_t screenPage, columns, rows;
static uint8_t colours;        // found under the cursor at start

static void readCursor(uint8_t& row, uint8_t& column)
{
    Registers r = {0x0300, static_cast<uint16_t>(screenPage << 8), 0, 0, 0, 0};
    videoCall(r);
    row = static_cast<uint8_t>(r.dx >> 8);
    column = static_cast<uint8_t>(r.dx);
}

static void setCursor(uint8_t row, uint8_t column)
{
    Registers r = {0x0200, static_cast<uint16_t>(screenPage << 8), 0,
                   static_cast<uint16_t>(row << 8 | column), 0, 0};
    videoCall(r);
}

static void setUpScreen()
{
    Registers r = {0x0F00, 0, 0, 0, 0, 0};
    videoCall(r);
    uint8_t mode = static_cast<uint8_t>(r.ax);
    // A graphics mode becomes 80-column colour text.
    if (mode > 3 && mode != 7) {
        r = {0x0003, 0, 0, 0, 0, 0};
        videoCall(r);
        r = {0x0F00, 0, 0, 0, 0, 0};
        videoCall(r);
        mode = static_cast<uint8_t>(r.ax);
    }
    columns = static_cast<uint8_t>(r.ax >> 8);
    screenPage = static_cast<uint8_t>(r.bx >> 8);
    screenSegment = mode == 7 ? 0xB000 : 0xB800;
    pageStart = peekWord(0x40, 0x4E);
    // The BIOS of an EGA or later keeps the last row's number; older ones
    // have only 25 rows.
    uint8_t lastRow = peekByte(0x40, 0x84);
    rows = lastRow >= 1 && lastRow < 100 ? static_cast<uint8_t>(lastRow + 1) : 25;
    r = {0x0800, static_cast<uint16_t>(screenPage << 8), 0, 0, 0, 0};
    videoCall(r);
    colours = static_cast<uint8_t>(r.ax >> 8);
}

static void lineFeed(uint8_t& row)
{
    if (row + 1 < rows) {
        row++;
        return;
    }
    // Below the last line the screen moves up one line.
    Registers r = {0x0601, static_cast<uint16_t>(colours << 8), 0,
                   static_cast<uint16_t>((rows - 1) << 8 | (columns - 1)), 0, 0};
    videoCall(r);
}

static void putCell(uint8_t row, uint8_t column, char c)
{
    uint16_t offset = static_cast<uint16_t>(pageStart + (row * columns + column) * 2);
    pokeWord(screenSegment, offset, static_cast<uint16_t>(colours << 8 | static_cast<uint8_t>(c)));
}

// Writes at the cursor and moves it on. With `controls`, CR, LF, BS and BEL
// act as on a terminal; without, every byte is shown as its character.
static void screenWrite(const char* text, unsigned length, bool controls)
{
    uint8_t row, column;
    readCursor(row, column);
    for (unsigned i = 0; i < length; i++) {
        char c = text[i];
        if (controls && c == '\r') {
            column = 0;
        } else if (controls && c == '\n') {
            lineFeed(row);
        } else if (controls && c == '\b') {
            if (column > 0)
                column--;
        } else if (controls && c == '\a') {
            Registers r = {0x0E07, static_cast<uint16_t>(screenPage << 8), 0, 0, 0, 0};
            videoCall(r); // the BIOS sounds the bell without moving the cursor
        } else {
            putCell(row, column, c);
            if (++column == columns) {
                column = 0;
                lineFeed(row);
            }
        }
    }
    setCursor(row, column);
}

// Blanks the line from the cursor to the last column; the cursor stays.
static void clearLine()
{
    uint8_t row, column;
    readCursor(row, column);
    for (uint8_t c = column; c < columns; c++)
        putCell(row, c, ' ');
}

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

static void hookHandlers()
{
    uint16_t segment = ownSegment();
    biosBreakHandler = getVector(0x1B);
    setVector(0x1B, {offsetOf(reinterpret_cast<const void*>(onCtrlBreak)), segment});
    breakHooked = true;
    setVector(0x23, {offsetOf(reinterpret_cast<const void*>(onDosBreak)), segment});
    setVector(0x24, {offsetOf(reinterpret_cast<const void*>(onCriticalError)), segment});
}

static void discardKeys();
static void passOnListingUnchecked();

// Ends the run when Ctrl-Break was pressed: the waiting keys thrown away,
// ^C on the console, exit status 255.
static void noticeBreak()
{
    if (!breakPending)
        return;
    discardKeys();
    // Written over the status line: what is left of a longer text is cleared.
    screenWrite("^C", 2, true);
    clearLine();
    screenWrite("\r\n", 2, true);
    passOnListingUnchecked();
    endProgram(255);
}

// A break seen by DOS in its own output: DOS has shown ^C already.
extern "C" [[noreturn]] void breakByDos()
{
    endProgram(255);
}

// ---- console

void startPlatform(int, char**)
{
    takeCommandTail();
    setUpScreen();
    hookHandlers();
}

void consoleWrite(const char* text, unsigned length)
{
    noticeBreak();
    screenWrite(text, length, true);
}

void consoleWriteName(const char* text, unsigned length)
{
    noticeBreak();
    // The status line must never wrap: the last column stays free, and a
    // longer text keeps its start and its end around "...".
    unsigned room = columns > 4 ? columns - 1u : 3u;
    if (length <= room) {
        screenWrite(text, length, false);
        return;
    }
    unsigned head = (room - 3 + 1) / 2, tail = room - 3 - head;
    screenWrite(text, head, false);
    screenWrite("...", 3, false);
    screenWrite(text + length - tail, tail, false);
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
    clearLine();
}

// ---- keyboard

static bool scanPending; // the second half of a key without a character
static uint8_t pendingScan;

bool keyWaiting()
{
    if (scanPending)
        return true;
    Registers r = {0x0100, 0, 0, 0, 0, 0};
    return !keyboardCall(r);
}

uint8_t takeKey()
{
    noticeBreak();
    if (scanPending) {
        scanPending = false;
        return pendingScan;
    }
    Registers r = {0x0000, 0, 0, 0, 0, 0};
    keyboardCall(r);
    uint8_t character = static_cast<uint8_t>(r.ax);
    if (character == 0) {
        scanPending = true;
        pendingScan = static_cast<uint8_t>(r.ax >> 8);
    }
    return character;
}

static void discardKeys()
{
    scanPending = false;
    for (;;) {
        Registers r = {0x0100, 0, 0, 0, 0, 0};
        if (keyboardCall(r))
            return;
        r = {0x0000, 0, 0, 0, 0, 0};
        keyboardCall(r);
    }
}

// ---- listing stream

static bool listingIsDevice;
static char listingBuffer[4096];
static unsigned listingHeld;

[[noreturn]] static void failedWrite(int code, FailPlace place);

// Writes to standard output; reports whether DOS took all of it, and the
// code of the failure when not.
static bool writeOut(const char* data, unsigned length, int& code)
{
    uint16_t result;
    if (writeHandle(1, data, length, result)) {
        code = result == 6 ? 103 : 101; // 6: the handle is not open
        return false;
    }
    code = 101; // fewer bytes written than asked: the disk is full
    return result == length;
}

static void writeChecked(const char* data, unsigned length, FailPlace place)
{
    int code;
    if (length > 0 && !writeOut(data, length, code))
        failedWrite(code, place);
}

static void passOn()
{
    unsigned held = listingHeld;
    listingHeld = 0;
    writeChecked(listingBuffer, held, PLACE_LISTING_BUFFER);
}

static void passOnListingUnchecked()
{
    int code;
    if (listingHeld > 0)
        writeOut(listingBuffer, listingHeld, code);
    listingHeld = 0;
}

void openListing()
{
    // On a character device (the screen) every piece goes out at once.
    Registers r = {0x4400, 1, 0, 0, 0, 0};
    listingIsDevice = !dosCall(r) && (r.dx & 0x80);
}

void listingWrite(const char* text, unsigned length)
{
    if (listingIsDevice) {
        writeChecked(text, length, PLACE_LISTING_LINE);
        return;
    }
    if (listingHeld + length > sizeof listingBuffer)
        passOn();
    for (unsigned i = 0; i < length; i++)
        listingBuffer[listingHeld + i] = text[i];
    listingHeld += length;
}

static void writeBlanks(unsigned count)
{
    static const char BLANKS[] = "                ";
    while (count > 0) {
        unsigned n = count < sizeof BLANKS - 1 ? count : sizeof BLANKS - 1;
        listingWrite(BLANKS, n);
        count -= n;
    }
}

void listingWriteName(const char* text, unsigned length, unsigned width)
{
    if (length < width)
        writeBlanks(width - length);
    listingWrite(text, length);
}

void listingWriteNumber(uint64_t value, unsigned width)
{
    char digits[24];
    char* p = formatDecimal(value, digits);
    unsigned length = static_cast<unsigned>(digits + sizeof digits - p);
    if (length < width)
        writeBlanks(width - length);
    listingWrite(p, length);
}

void listingLineBreak()
{
    listingWrite("\r\n", 2);
}

void flushListing()
{
    passOn();
}

void closeListing()
{
    passOn();
}

// ---- the end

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

#ifdef VEXIL_STACK_REPORT
// The measuring build says how deep the stack went: the start marked it all.
extern "C" char __stack_bottom[], __stack_top[];
static void reportStack()
{
    unsigned untouched = 0;
    while (__stack_bottom + untouched < __stack_top && __stack_bottom[untouched] == 0x5A)
        untouched++;
    char digits[24];
    char* p = formatDecimal(static_cast<unsigned>(__stack_top - __stack_bottom) - untouched, digits);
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
    Registers r = {static_cast<uint16_t>(0x4C00 | (status & 0xFF)), 0, 0, 0, 0, 0};
    dosCall(r);
    for (;;) {
    }
}

void runAndEnd(int (*program)())
{
    endProgram(program());
}
