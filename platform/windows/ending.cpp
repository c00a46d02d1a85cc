// Start-up, the console's control events and the end of the program, on
// Windows.
#include "platform/console.h"

#include "platform/windows/cmdline.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"

// The status a run ended by closing its window, logging off or shutting
// down gets: that of a run ended by a hang-up on Linux (128 + SIGHUP).
constexpr UINT HANGUP_STATUS = 129;

// Runs on a thread of its own that the system starts for each event.
static BOOL WINAPI onControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The walk acts on it at its next console write or key take.
        InterlockedExchange(&breakPending, 1);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns: the keyboard's mode
        // goes back first.
        restoreConsoleMode();
        ExitProcess(HANGUP_STATUS);
    default:
        return FALSE;
    }
}

void startPlatform(int, char**)
{
    takeCommandTail();
    SetConsoleCtrlHandler(onControlEvent, TRUE);
    startConsole();
}

void endProgram(int status)
{
    restoreConsoleMode();
    ExitProcess(static_cast<UINT>(status));
}

// The walk's stack is the main thread's, reserved deep enough for any
// directory text by the link (cmake/WindowsBuild.cmake).
void runAndEnd(int (*program)())
{
    endProgram(program());
}
