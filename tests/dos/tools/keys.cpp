// KEYS hhhh ...: puts keystrokes into the BIOS keyboard buffer, as if typed
// before the next program starts. Each is the scan code and the character,
// 1E61 for "a". Exit status 1 when the buffer is full.
#include "tests/dos/tools/tool.h"

int main(int, char**)
{
    uint16_t keys[32];
    unsigned count = hexArguments(keys, 32);
    for (unsigned i = 0; i < count; i++) {
        Registers r = {0x0500, 0, keys[i], 0, 0, 0};
        keyboardCall(r);
        if (static_cast<uint8_t>(r.ax) != 0)
            return 1;
    }
    return 0;
}
