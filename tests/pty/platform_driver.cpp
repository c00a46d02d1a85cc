// A small program on the platform layer alone, for the moments a whole run
// cannot be stopped at: a break that is pending at a console write or at a
// key take, the keys as takeKey returns them (written in hex to standard
// output, which a whole run would show only as characters), and numbered
// lines on the listing and the console alike, for a console that fails.
//
//   platform_driver break-at-write | break-in-status | break-at-take | keys | lines COUNT
#include "platform/console.h"
#include "platform/linux/run/failure.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Ctrl-C as the terminal sends it, to the process; the driver goes on once
// the platform has it pending (the signal thread passes it on).
static void breakArrives()
{
    kill(getpid(), SIGINT);
    const timespec step = {0, 1000 * 1000};
    while (!breakPending)
        nanosleep(&step, nullptr);
}

int main(int argc, char** argv)
{
    startPlatform(argc, argv);
    const char* what = argc > 1 ? argv[1] : "";
    if (strcmp(what, "break-at-write") == 0) {
        breakArrives();
        consoleWrite("not shown\r\n", 11);
    } else if (strcmp(what, "break-in-status") == 0) {
        // The break comes while a status line is drawn, before its end.
        static const char STATUS[] = "\\A\\STATUS\\LINE\\";
        consoleWriteName(STATUS, sizeof STATUS - 1);
        breakArrives();
        clearToLineEnd();
    } else if (strcmp(what, "break-at-take") == 0) {
        breakArrives();
        takeKey();
    } else if (strcmp(what, "lines") == 0) {
        // The same numbered line on the listing and then on the console, as
        // many times as asked: a console that fails part way shows how many
        // lines the listing must still hold.
        int count = argc > 2 ? atoi(argv[2]) : 0;
        openListing();
        for (int i = 0; i < count; i++) {
            char line[32];
            unsigned n = static_cast<unsigned>(snprintf(line, sizeof line, "line %06d", i));
            listingWrite(line, n);
            listingLineBreak();
            consoleWrite(line, n);
            consoleWrite("\r\n", 2);
        }
        closeListing();
    } else if (strcmp(what, "keys") == 0) {
        char line[4096];
        size_t n = 0;
        while (keyWaiting() && n + 4 < sizeof line)
            n += static_cast<size_t>(snprintf(line + n, sizeof line - n, "%02X ", takeKey()));
        line[n++] = '\n';
        (void)!write(STDOUT_FILENO, line, n);
    }
    endProgram(0);
}
