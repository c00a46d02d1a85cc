// The listing stream on standard output: to a file or a pipe the bytes as
// on every host, buffered; on the console's screen each line at once, as
// characters, its names kept from driving the screen.
#include "platform/console.h"

#include "platform/common/columns.h"
#include "platform/common/decimal.h"
#include "platform/common/screentext.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"
#include "platform/windows/wide.h"

static bool onConsole; // standard output is a console screen
static char buffer[64 * 1024];
static unsigned held;

bool listingOnConsole()
{
    return onConsole;
}

void openListing()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    onConsole = out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode);
}

// Passes on what the listing holds; a refused write is reported at `place`.
static void passOn(FailPlace place)
{
    unsigned n = held;
    held = 0;
    if (n == 0)
        return;
    if (!onConsole) {
        // A write to a pipe may wait for its reader: the directory the walk
        // is in is shown first, if its time has come.
        drawHeldStatus();
        writeListingBytes(buffer, n, place);
        return;
    }
    // What is held is valid UTF-8 (the names were made so as they came),
    // but a buffer filled by a long line may end inside a character: its
    // first bytes wait for the rest.
    unsigned whole = n;
    unsigned back = 0;
    while (back < 3 && back < n
           && (static_cast<unsigned char>(buffer[n - 1 - back]) & 0xC0) == 0x80)
        back++;
    unsigned char lead = static_cast<unsigned char>(buffer[n - 1 - (back < n ? back : 0)]);
    unsigned needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (back < n && needed > back + 1)
        whole = n - back - 1;
    static wchar_t wide[sizeof buffer];
    size_t units = toWide(buffer, whole, wide);
    for (unsigned i = whole; i < n; i++)
        buffer[held++] = buffer[i];
    DWORD written;
    clearStatusForListing();
    if (!WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide, static_cast<DWORD>(units), &written,
                       nullptr))
        failedWrite(GetLastError(), place);
}

static FailPlace heldPlace()
{
    return onConsole ? PLACE_LISTING_LINE : PLACE_LISTING_BUFFER;
}

void passOnListing()
{
    passOn(heldPlace());
}

void passOnListingUnchecked()
{
    unsigned n = held;
    held = 0;
    DWORD error;
    if (n > 0 && !onConsole)
        writeWhole(GetStdHandle(STD_OUTPUT_HANDLE), buffer, n, error);
}

static void makeRoom(unsigned length)
{
    if (held + length > sizeof buffer)
        passOn(heldPlace());
}

// Appends bytes, a piece at a time when more than the buffer holds.
static void append(const char* text, unsigned length)
{
    while (length > 0) {
        makeRoom(length < sizeof buffer ? length : sizeof buffer);
        unsigned n = sizeof buffer - held < length ? sizeof buffer - held : length;
        for (unsigned i = 0; i < n; i++)
            buffer[held + i] = text[i];
        held += n;
        text += n;
        length -= n;
    }
}

static void appendBlanks(unsigned count)
{
    static const char BLANKS[] = "                ";
    while (count > 0) {
        unsigned n = count < sizeof BLANKS - 1 ? count : sizeof BLANKS - 1;
        append(BLANKS, n);
        count -= n;
    }
}

void listingWrite(const char* text, unsigned length)
{
    append(text, length);
}

// A name on the console's screen: as the screen shows it, in UTF-8.
static void appendShown(const char* text, unsigned length)
{
    bool valid = validUtf8(text, length);
    for (unsigned i = 0; i < length;) {
        ScreenChar sc = nextScreenChar(text + i, length - i, valid, false);
        if (sc.shown == '?' || sc.shown < 0x80) {
            char c = static_cast<char>(sc.shown);
            append(&c, 1);
        } else {
            append(text + i, sc.bytes);
        }
        i += sc.bytes;
    }
}

void listingWriteName(const char* text, unsigned length, unsigned width)
{
    if (width > 0)
        appendBlanks(paddingBefore(width, screenColumns(text, length)));
    // On the screen a name must not drive it; in a file it stays byte for byte.
    if (onConsole)
        appendShown(text, length);
    else
        append(text, length);
}

void listingWriteNumber(uint64_t value, unsigned width)
{
    char digits[24];
    char* p = formatDecimal(value, digits);
    unsigned length = static_cast<unsigned>(digits + sizeof digits - p);
    appendBlanks(paddingBefore(width, length));
    append(p, length);
}

void listingLineBreak()
{
    append("\r\n", 2);
    // On the screen each line shows at once, in order with the console.
    if (onConsole)
        passOn(PLACE_LISTING_LINE);
}

void closeListing()
{
    passOnListing();
}
