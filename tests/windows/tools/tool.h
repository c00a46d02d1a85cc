// What the Wine tests' small Windows programs share: UTF-8 output on
// standard output, whatever it is, and a failure reported with its code.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

// Writes `text` (UTF-16) on standard output as UTF-8.
inline void putText(const wchar_t* text)
{
    char bytes[4096];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
    DWORD written;
    if (n > 1)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, n - 1, &written, nullptr);
}

// Says what failed and the system's code for it, and ends with status 1.
[[noreturn]] inline void failed(const wchar_t* what)
{
    wchar_t line[512];
    swprintf(line, 512, L"%ls failed: %lu\n", what, GetLastError());
    putText(line);
    ExitProcess(1);
}

// The console's input, whatever standard input is.
inline HANDLE consoleInput()
{
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        failed(L"CONIN$");
    return in;
}

// The console's input and output modes and the key-down events waiting in
// its input, as "console modes IN OUT keys N", to compare before and after
// a program.
inline void showModes()
{
    HANDLE in = consoleInput();
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    DWORD inMode = 0, outMode = 0;
    if (!GetConsoleMode(in, &inMode) || !GetConsoleMode(out, &outMode))
        failed(L"GetConsoleMode");
    INPUT_RECORD events[256];
    DWORD seen = 0, keys = 0;
    if (!PeekConsoleInputW(in, events, 256, &seen))
        failed(L"PeekConsoleInputW");
    for (DWORD i = 0; i < seen; i++)
        if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown)
            keys++;
    CloseHandle(out);
    CloseHandle(in);
    wchar_t line[96];
    swprintf(line, 96, L"console modes %lx %lx keys %lu\r\n", inMode, outMode, keys);
    putText(line);
}
