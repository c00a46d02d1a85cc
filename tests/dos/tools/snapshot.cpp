// SNAPSHOT n: stays resident and, at the n-th (hexadecimal) check for a
// keystroke through INT 16h function 01h, copies the text screen once, to be
// seen after the program that checked has ended. SNAPSHOT alone writes that
// copy as SCREEN does (with "keys 00"); exit status 1, and a line saying why,
// when no copy is resident or none was taken.
#include "tests/dos/tools/tool.h"

extern "C" void onKeyboard();
extern "C" FarPointer oldKeyboard;
extern "C" uint16_t snapshotCallsLeft;
extern "C" char snapshotEnd[];

static int fail(const char* message, unsigned length)
{
    writeOut(message, length);
    return 1;
}

static int writeSnapshot()
{
    Registers r = {0xE553, 0x534E, 0, 0, 0, 0};
    keyboardCall(r);
    if (r.bx != 0x4F4B)
        return fail("no snapshot resident\r\n", 22);
    uint16_t segment = r.ax, at = r.dx;
    uint8_t state = peekByte(segment, at);
    if (state == 0)
        return fail("no snapshot taken\r\n", 19);
    if (state != 1)
        return fail("screen too large for a snapshot\r\n", 33);
    unsigned columns = peekByte(segment, static_cast<uint16_t>(at + 4));
    unsigned rows = peekByte(segment, static_cast<uint16_t>(at + 5)) + 1u;
    writeRows(rows, columns, false, [&](unsigned row, unsigned column) {
        return static_cast<uint16_t>(
            peekByte(segment, static_cast<uint16_t>(at + 6 + row * columns + column)));
    });
    writeCursorLine(peekByte(segment, static_cast<uint16_t>(at + 2)),
                    peekByte(segment, static_cast<uint16_t>(at + 1)),
                    peekByte(segment, static_cast<uint16_t>(at + 3)), 0);
    return 0;
}

int main(int, char**)
{
    uint16_t count[1];
    unsigned arguments = hexArguments(count, 1);
    if (arguments == 0)
        return writeSnapshot();
    if (count[0] == 0)
        return 1;
    snapshotCallsLeft = count[0];
    // Kept: the PSP, the start-up code, the handler and room for the cells.
    stayOnKeyboard(onKeyboard, oldKeyboard, snapshotEnd);
    return 1;
}
