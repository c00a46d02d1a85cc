// SCREEN [A]: writes the text screen to standard output, a line per row with
// its trailing blanks left off, then the cursor's row and column, the video
// mode (decimal) and how many keys were left waiting. With A, each row's
// colours instead of its text, two hexadecimal digits a cell.
#include "tests/dos/tools/tool.h"

int main(int, char**)
{
    uint16_t options[1];
    bool colours = hexArguments(options, 1) == 1 && options[0] == 0xA;
    Registers r = {0x0F00, 0, 0, 0, 0, 0};
    videoCall(r);
    uint8_t columns = static_cast<uint8_t>(r.ax >> 8);
    uint16_t segment = static_cast<uint8_t>(r.ax) == 7 ? 0xB000 : 0xB800;
    uint16_t page = peekWord(0x40, 0x4E);
    unsigned rows = peekByte(0x40, 0x84) + 1u;
    writeRows(rows, columns, colours, [&](unsigned row, unsigned column) {
        return peekWord(segment, static_cast<uint16_t>(page + (row * columns + column) * 2));
    });
    uint8_t mode = static_cast<uint8_t>(r.ax);
    r = {0x0300, static_cast<uint16_t>(r.bx & 0xFF00), 0, 0, 0, 0};
    videoCall(r);
    // Keys left waiting are taken and counted: nothing should be left.
    unsigned keys = 0;
    for (;;) {
        Registers k = {0x0100, 0, 0, 0, 0, 0};
        if (keyboardCall(k) || keys == 99)
            break;
        k = {0x0000, 0, 0, 0, 0, 0};
        keyboardCall(k);
        keys++;
    }
    writeCursorLine(r.dx >> 8, r.dx & 0xFF, mode, keys);
    return 0;
}
