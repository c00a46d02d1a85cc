// SCREEN [A]: writes the text screen to standard output, a line per row with
// its trailing blanks left off, then the cursor's row and column, the video
// mode (decimal) and how many keys were left waiting. With A, each row's
// colours instead of its text, two hexadecimal digits a cell.
#include "tests/dos/tools/tool.h"

int main(int, char**)
{
    uint16_t options[1];
    bool colours = hexArguments(options, 1) == 1 && options[0] == 0xA;
    VideoMode video = videoMode();
    uint8_t columns = video.columns;
    uint16_t segment = video.mode == 7 ? 0xB000 : 0xB800;
    uint16_t page = peekWord(0x40, 0x4E);
    unsigned rows = peekByte(0x40, 0x84) + 1u;
    writeRows(rows, columns, colours, [&](unsigned row, unsigned column) {
        return peekWord(segment, static_cast<uint16_t>(page + (row * columns + column) * 2));
    });
    uint8_t row, column;
    readCursor(video.page, row, column);
    // Keys left waiting are taken and counted: nothing should be left.
    unsigned keys = 0;
    while (keys < 99 && keyReady()) {
        readKey();
        keys++;
    }
    writeCursorLine(row, column, video.mode, keys);
    return 0;
}
