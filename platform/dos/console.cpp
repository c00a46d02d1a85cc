// The console (the PC's text screen, written in place), start-up, and the
// listing stream on standard output, on DOS.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/dos/bios.h"
#include "platform/dos/cmdline.h"
#include "platform/dos/console.h"
#include "platform/dos/failure.h"

// ---- the screen

static uint16_t screenSegment; // B800h in colour modes, B000h in monochrome
static uint16_t pageStart;     // offset of the shown page in screen memory
static uint8_t screenPage, columns, rows;
static uint8_t colours; // found under the cursor at start

static void setUpScreen()
{
    VideoMode video = videoMode();
    // A graphics mode becomes 80-column colour text.
    if (video.mode > 3 && video.mode != 7) {
        setVideoMode(3);
        video = videoMode();
    }
    columns = video.columns;
    screenPage = video.page;
    screenSegment = video.mode == 7 ? 0xB000 : 0xB800;
    pageStart = peekWord(0x40, 0x4E);
    // The BIOS of an EGA or later keeps the last row's number; older ones
    // have only 25 rows.
    uint8_t lastRow = peekByte(0x40, 0x84);
    rows = lastRow >= 1 && lastRow < 100 ? static_cast<uint8_t>(lastRow + 1) : 25;
    colours = static_cast<uint8_t>(readCell(screenPage) >> 8);
}

static void lineFeed(uint8_t& row)
{
    if (row + 1 < rows) {
        row++;
        return;
    }
    // Below the last line the screen moves up one line.
    scrollUp(1, colours, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1));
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
    readCursor(screenPage, row, column);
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
            ringBell(screenPage);
        } else {
            putCell(row, column, c);
            if (++column == columns) {
                column = 0;
                lineFeed(row);
            }
        }
    }
    setCursor(screenPage, row, column);
}

// Blanks the line from the cursor to the last column; the cursor stays.
static void clearLine()
{
    uint8_t row, column;
    readCursor(screenPage, row, column);
    for (uint8_t c = column; c < columns; c++)
        putCell(row, c, ' ');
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
    Elision e = elide(room);
    screenWrite(text, e.head, false);
    screenWrite("...", e.dots, false);
    screenWrite(text + length - e.tail, e.tail, false);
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

void writeBreakNotice()
{
    // Written over the status line: what is left of a longer text is cleared.
    screenWrite("^C", 2, true);
    clearLine();
    screenWrite("\r\n", 2, true);
}

// ---- listing stream

static bool listingIsDevice;
static char listingBuffer[4096];
static unsigned listingHeld;

void passOnListing()
{
    unsigned held = listingHeld;
    listingHeld = 0;
    writeChecked(listingBuffer, held, PLACE_LISTING_BUFFER);
}

void passOnListingUnchecked()
{
    int code;
    if (listingHeld > 0)
        writeOut(listingBuffer, listingHeld, code);
    listingHeld = 0;
}

void openListing()
{
    // On a character device (the screen) every piece goes out at once.
    uint16_t info;
    listingIsDevice = deviceInfo(1, info) && (info & 0x80);
}

void listingWrite(const char* text, unsigned length)
{
    if (listingIsDevice) {
        writeChecked(text, length, PLACE_LISTING_LINE);
        return;
    }
    if (listingHeld + length > sizeof listingBuffer)
        passOnListing();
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
    writeBlanks(paddingBefore(width, length));
    listingWrite(text, length);
}

void listingWriteNumber(uint64_t value, unsigned width)
{
    char digits[24];
    char* p = formatDecimal(value, digits);
    unsigned length = static_cast<unsigned>(digits + sizeof digits - p);
    writeBlanks(paddingBefore(width, length));
    listingWrite(p, length);
}

void listingLineBreak()
{
    listingWrite("\r\n", 2);
}

void closeListing()
{
    passOnListing();
}
