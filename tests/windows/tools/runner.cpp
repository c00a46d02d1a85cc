// runner PROGRAM ARGS...: runs the rest of its command line on this console
// and waits for it, showing the console's modes and waiting keys before and
// after and the program's exit status between them. A break typed meanwhile is the
// program's to act on; the runner outlives it to report.
#include "tool.h"

static BOOL WINAPI outlive(DWORD)
{
    return TRUE;
}

int wmain()
{
    // The tail: what follows this program's name (quoted or not).
    wchar_t* tail = GetCommandLineW();
    bool quoted = *tail == L'"';
    for (tail += quoted; *tail && (quoted ? *tail != L'"' : *tail != L' '); tail++) {
    }
    if (*tail == L'"')
        tail++;
    while (*tail == L' ')
        tail++;
    SetConsoleCtrlHandler(outlive, TRUE);
    showModes();
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child;
    if (!CreateProcessW(nullptr, tail, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child))
        failed(L"CreateProcessW");
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    wchar_t line[64];
    swprintf(line, 64, L"[status %lu]\r\n", status);
    putText(line);
    showModes();
    return 0;
}
