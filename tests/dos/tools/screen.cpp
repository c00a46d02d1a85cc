// SCREEN [A]: writes the text screen to standard output, a line per row with
// its trailing blanks left off, then the cursor's row and column. With A,
// each row's colours instead, two hexadecimal digits a cell.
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
    static const char HEX[] = "0123456789ABCDEF";
    for (unsigned row = 0; row < rows; row++) {
        char line[2 * 255 + 2];
        unsigned n = 0, kept = 0;
        for (unsigned column = 0; column < columns; column++) {
            uint16_t cell = peekWord(segment, static_cast<uint16_t>(page + (row * columns + column) * 2));
            if (colours) {
                line[n++] = HEX[cell >> 12];
                line[n++] = HEX[(cell >> 8) & 0xF];
                kept = n;
            } else {
                line[n++] = static_cast<char>(cell);
                if (static_cast<char>(cell) != ' ')
                    kept = n;
            }
        }
        line[kept++] = '\r';
        line[kept++] = '\n';
        writeOut(line, kept);
    }
    r = {0x0300, static_cast<uint16_t>(r.bx & 0xFF00), 0, 0, 0, 0};
    videoCall(r);
    char cursor[] = "cursor 00 00\r\n";
    unsigned row = r.dx >> 8, column = r.dx & 0xFF;
    cursor[7] = static_cast<char>('0' + row / 10);
    cursor[8] = static_cast<char>('0' + row % 10);
    cursor[10] = static_cast<char>('0' + column / 10 % 10);
    cursor[11] = static_cast<char>('0' + column % 10);
    writeOut(cursor, sizeof cursor - 1);
    return 0;
}
