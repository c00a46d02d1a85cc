// putkeys VK:SCAN:CHAR...: puts each key into the console's input as a person
// typing it would (a key-down then a key-up event, WriteConsoleInputW); the
// three numbers in hex, CHAR 0 for a key without a character.
#include "tool.h"

int wmain(int argc, wchar_t** argv)
{
    HANDLE in = consoleInput();
    for (int i = 1; i < argc; i++) {
        unsigned vk = 0, scan = 0, ch = 0;
        if (swscanf(argv[i], L"%x:%x:%x", &vk, &scan, &ch) != 3)
            failed(argv[i]);
        INPUT_RECORD events[2] = {};
        for (int e = 0; e < 2; e++) {
            events[e].EventType = KEY_EVENT;
            KEY_EVENT_RECORD& key = events[e].Event.KeyEvent;
            key.bKeyDown = e == 0;
            key.wRepeatCount = 1;
            key.wVirtualKeyCode = static_cast<WORD>(vk);
            key.wVirtualScanCode = static_cast<WORD>(scan);
            key.uChar.UnicodeChar = static_cast<WCHAR>(ch);
        }
        DWORD written;
        if (!WriteConsoleInputW(in, events, 2, &written) || written != 2)
            failed(L"WriteConsoleInputW");
    }
    return 0;
}
