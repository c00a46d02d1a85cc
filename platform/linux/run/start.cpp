// The start of a run on this host: the run split from the process the shell
// waits for, the command line taken, the descriptor budget worked out and the
// files the C library loads once read (the time zone, the locale of the
// columns), the signals set up (a closed pipe and a size limit made failed
// writes, the signal thread started), then the
// console.
#include "platform/console.h"

#include "platform/linux/console/console.h"
#include "platform/linux/console/termtext.h"
#include "platform/linux/run/cmdline.h"
#include "platform/linux/run/signals.h"
#include "platform/linux/run/supervisor.h"
#include "platform/linux/search/budget.h"

#include <signal.h>
#include <time.h>

void startPlatform(int argc, char** argv)
{
    // The shell waits for a process that can always end: see supervisor.h.
    splitRun();
    takeCommandLine(argc, argv);
    // While the process has one thread and has opened nothing but its line
    // to the supervisor: what else is open came from the parent, and the
    // table grows without a wait.
    startDescriptorBudget();
    // Loaded now, while a descriptor is free for them: under a low limit
    // the walk's levels take the last ones, and a zone or locale that
    // cannot be loaded then would give dates in UTC and wrong widths.
    tzset();
    prepareTextColumns();

    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = SIG_IGN; // a closed pipe or a size limit is a failed write
    sigaction(SIGPIPE, &sa, nullptr);
    sigaction(SIGXFSZ, &sa, nullptr);
    // A run started with hang-ups ignored (nohup) has asked to outlive its
    // terminal. Looked at before the signal thread takes the signals.
    struct sigaction found;
    bool hangupIgnored = sigaction(SIGHUP, nullptr, &found) == 0 && !(found.sa_flags & SA_SIGINFO)
        && found.sa_handler == SIG_IGN;
    startSignals();
    startConsole(hangupIgnored);
}
