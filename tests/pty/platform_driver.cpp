// A small program on the platform layer alone, for the moments a whole run
// cannot be stopped at: a break that is pending at a console write or at a
// key take, the keys as takeKey returns them (written in hex to standard
// output, which a whole run would show only as characters), numbered lines
// on the listing and the console alike, for a console that fails, and each
// way a run ends, from a known state (end-*).
//
//   platform_driver break-at-write | break-in-status | break-at-take | keys | lines COUNT
//   platform_driver end-normal | end-break-at-test | end-break-stuck-reader
//                   | end-listing | end-hold | end-fault
//                   | end-abort | end-no-memory | end-no-memory-after-break
//                   | end-fault-changing-modes | end-abort-changing-modes (VEXIL_CHECKS)
#include "platform/console.h"
#include "platform/linux/console/console.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/memory.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

// Ctrl-C as the terminal sends it, to the process; the driver goes on once
// the platform has it pending (the signal thread passes it on).
static void breakArrives()
{
    kill(getpid(), SIGINT);
    const timespec step = {0, 1000 * 1000};
    while (!breakPending)
        nanosleep(&step, nullptr);
}

// The state every end-* way starts from: a listing line held in the
// listing's buffer (standard output is not a terminal) and a console line
// held by the console.
static void holdSomething()
{
    openListing();
    listingWrite("listed", 6);
    listingLineBreak();
    consoleWrite("held\r\n", 6);
}

// Has passed on what the console holds, holds one more line, and waits with
// every signal blocked: a main thread held where no signal reaches it, as in
// a system call on a file server that stopped answering.
[[noreturn]] static void holdForever()
{
    passOnConsole();
    consoleWrite("left\r\n", 6);
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
        pause();
}

static int endWay(const char* what)
{
    holdSomething();
    if (strcmp(what, "end-normal") == 0) {
        closeListing();
    } else if (strcmp(what, "end-break-at-test") == 0) {
        // The break as the signal leaves it for the main thread, without
        // the signal thread's deadline behind it.
        breakPending = 1;
        consoleWrite("not shown\r\n", 11);
    } else if (strcmp(what, "end-break-stuck-reader") == 0) {
        // The pipe (or socket) filled to the brim by a reader that takes
        // nothing, and the break noticed outside a write, with the listing
        // line held.
        int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        std::string fill(size > 0 ? static_cast<size_t>(size) : 4096, 'x');
        if (size > 0) {
            if (write(STDOUT_FILENO, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size()))
                return 3;
        } else {
            while (send(STDOUT_FILENO, fill.data(), fill.size(), MSG_DONTWAIT) > 0) {
            }
            if (errno != EAGAIN)
                return 3;
        }
        breakPending = 1;
        consoleWrite("not shown\r\n", 11);
    } else if (strcmp(what, "end-listing") == 0) {
        // Listed until a write refuses or waits: a full pipe, a reader gone.
        for (;;) {
            listingWrite("listed", 6);
            listingLineBreak();
        }
    } else if (strcmp(what, "end-hold") == 0) {
        holdForever();
    } else if (strcmp(what, "end-fault") == 0) {
        passOnConsole();
        consoleWrite("left\r\n", 6);
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char*>(page) = 1;
    } else if (strcmp(what, "end-fault-changing-modes") == 0
               || strcmp(what, "end-abort-changing-modes") == 0) {
        // The fault comes while the thread holds the lock of the terminal's
        // modes, in the middle of a change of them.
        passOnConsole();
        consoleWrite("left\r\n", 6);
#if VEXIL_CHECKS
        faultWhileChangingModes(strcmp(what, "end-abort-changing-modes") == 0);
#else
        return 3;
#endif
    } else if (strcmp(what, "end-abort") == 0) {
        passOnConsole();
        consoleWrite("left\r\n", 6);
        abort();
    } else if (strcmp(what, "end-no-memory") == 0) {
        endForMemory();
    } else if (strcmp(what, "end-no-memory-after-break") == 0) {
        // Ctrl-C has come just as memory runs out: the ending that claims
        // first is the one the run ends with.
        breakPending = 1;
        endForMemory();
    }
    return 0;
}

int main(int argc, char** argv)
{
    startPlatform(argc, argv);
    const char* what = argc > 1 ? argv[1] : "";
    if (strncmp(what, "end-", 4) == 0) {
        endProgram(endWay(what));
    } else if (strcmp(what, "break-at-write") == 0) {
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
