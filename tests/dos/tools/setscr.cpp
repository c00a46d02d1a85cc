// SETSCR mode [colours]: switches the screen to a video mode (hexadecimal:
// 3 for colour text, 13 for 320x200 graphics) and, in a text mode, clears it
// in the given colours with the cursor at the top left.
#include "tests/dos/tools/tool.h"

int main(int, char**)
{
    uint16_t values[2];
    unsigned count = hexArguments(values, 2);
    if (count == 0)
        return 1;
    setVideoMode(static_cast<uint8_t>(values[0]));
    if (count == 2) {
        scrollUp(0, static_cast<uint8_t>(values[1]), 24, 79); // 0 lines: the whole area blanked
        setCursor(0, 0, 0);
    }
    return 0;
}
