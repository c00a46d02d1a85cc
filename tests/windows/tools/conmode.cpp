// conmode: the console's input and output modes (GetConsoleMode of CONIN$
// and CONOUT$) in hex and the keys waiting in its input, on one line, to
// compare before and after a run.
#include "tool.h"

int wmain()
{
    showModes();
    return 0;
}
