// waitkeys N: says it waits, then returns once N key-down events stand in
// the console's input, leaving them there, so that the next program finds
// them typed ahead. Gives up after a minute (status 1).
#include "tool.h"

int wmain(int argc, wchar_t** argv)
{
    HANDLE in = consoleInput();
    DWORD wanted = argc > 1 ? wcstoul(argv[1], nullptr, 10) : 1;
    putText(L"waiting for keys\r\n");
    for (int tries = 0; tries < 6000; tries++) {
        INPUT_RECORD events[256];
        DWORD seen = 0, down = 0;
        if (!PeekConsoleInputW(in, events, 256, &seen))
            failed(L"PeekConsoleInputW");
        for (DWORD i = 0; i < seen; i++)
            if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown)
                down++;
        if (down >= wanted)
            return 0;
        Sleep(10); // the keys come from the terminal, at a person's pace
    }
    return 1;
}
