// BREAKKEY n: stays resident and, at the n-th (hexadecimal) check for a
// keystroke through INT 16h function 01h, presses Ctrl-Break as the BIOS
// would: the keyboard buffer emptied, a 0000h key put in it, INT 1Bh issued.
// It does so once only. Exit status 1 without a count of at least 1.
#include "tests/dos/tools/tool.h"

extern "C" void onKeyboard();
extern "C" FarPointer oldKeyboard;
extern "C" uint16_t breakCallsLeft;
extern "C" char breakKeyEnd[];

int main(int, char**)
{
    uint16_t count[1];
    if (hexArguments(count, 1) != 1 || count[0] == 0)
        return 1;
    breakCallsLeft = count[0];
    // Kept: the PSP, the start-up code and the handler with its variables.
    stayOnKeyboard(onKeyboard, oldKeyboard, breakKeyEnd);
    return 1;
}
