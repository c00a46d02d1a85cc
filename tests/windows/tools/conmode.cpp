// conmode: the console's input and output modes (GetConsoleMode of CONIN$
// and CONOUT$) in hex on one line, to compare before and after a run.
#include "tool.h"

int wmain()
{
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    DWORD inMode = 0, outMode = 0;
    if (!GetConsoleMode(consoleInput(), &inMode) || !GetConsoleMode(out, &outMode))
        failed(L"GetConsoleMode");
    wchar_t line[64];
    swprintf(line, 64, L"console modes %lx %lx\r\n", inMode, outMode);
    putText(line);
    return 0;
}
