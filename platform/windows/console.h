// What the console does for the rest of the Windows platform. Private to
// it; the console's own services are in platform/console.h.
#pragma once

#include <windows.h>

// Opens the console (CONOUT$, CONIN$, or standard error when the process has
// none) and sets the keyboard's mode for the run.
void startConsole();
// Puts the keyboard's mode back as the run found it; safe to call again and
// from the control handler.
void restoreConsoleMode();

// The console is a screen (the process has a console): status lines and
// the clearing of lines are drawn.
bool consoleIsScreen();
// The console's output handle when it is a screen.
HANDLE consoleOutput();
// The console's input handle; INVALID_HANDLE_VALUE when it has no keyboard.
HANDLE consoleInput();

// Draws the status line held back by the pace when its time has come; cheap
// when none is held.
extern bool statusHeld;
void drawStatusWhenDue();
inline void drawHeldStatus()
{
    if (statusHeld)
        drawStatusWhenDue();
}

// Before a listing line reaches the console's own screen: what a status
// line left on the row is cleared.
void clearStatusForListing();

// ^C and a line break on the console, written over the status line, once
// and unchecked.
void writeBreakNotice();
// Own text on the console, unchecked, for the reports of endings; `clean`
// first clears what the status line left on the row.
void consoleWriteUnchecked(const char* text, unsigned length, bool clean);
