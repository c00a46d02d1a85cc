// Start-up, the console's control events and the end of the program, on
// Windows.
#include "platform/console.h"

#include "platform/windows/cmdline.h"
#include "platform/windows/console.h"
#include "platform/windows/failure.h"

// The status a run ended by closing its window, logging off or shutting
// down gets: that of a run ended by a hang-up on Linux (128 + SIGHUP).
constexpr UINT HANGUP_STATUS = 129;

// Who ends the run: the main thread, or a control handler when the main
// thread cannot (it waits in a write that a stopped reader holds). The
// first to claim it ends the run; the other waits for the end.
enum : LONG {
    ENDER_NONE,
    ENDER_MAIN,
    ENDER_HANDLER
};
static volatile LONG ender;

static bool claimEnding(LONG who)
{
    LONG before = InterlockedCompareExchange(&ender, who, ENDER_NONE);
    return before == ENDER_NONE || before == who;
}

void claimEndingOrWait()
{
    if (!claimEnding(ENDER_MAIN))
        for (;;)
            Sleep(INFINITE);
}

// How long the main thread has to act on a break before the handler ends
// the run itself.
constexpr DWORD BREAK_GRACE_MS = 2000;

// Runs on a thread of its own that the system starts for each event.
static BOOL WINAPI onControlEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The walk acts on it at its next console write, key take or entry.
        InterlockedExchange(&breakPending, 1);
        for (DWORD waited = 0; waited < BREAK_GRACE_MS && ender == ENDER_NONE; waited += 10)
            Sleep(10);
        if (claimEnding(ENDER_HANDLER)) {
            writeBreakNotice();
            restoreConsoleMode();
            ExitProcess(255);
        }
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The system ends the process once this returns: the keyboard's mode
        // goes back first.
        restoreConsoleMode();
        if (claimEnding(ENDER_HANDLER))
            ExitProcess(HANGUP_STATUS);
        return TRUE;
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
    claimEndingOrWait();
    restoreConsoleMode();
    ExitProcess(static_cast<UINT>(status));
}

// The walk's stack is the main thread's, reserved deep enough for any
// directory text by the link (cmake/WindowsBuild.cmake).
void runAndEnd(int (*program)())
{
    endProgram(program());
}
