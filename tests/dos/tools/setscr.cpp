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
    Registers r = {static_cast<uint16_t>(values[0] & 0xFF), 0, 0, 0, 0, 0};
    videoCall(r);
    if (count == 2) {
        r = {0x0600, static_cast<uint16_t>(values[1] << 8), 0, 0x184F, 0, 0};
        videoCall(r);
        r = {0x0200, 0, 0, 0, 0, 0};
        videoCall(r);
    }
    return 0;
}
