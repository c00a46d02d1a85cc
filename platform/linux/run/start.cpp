// The start of a run on this host: the run split from the process the shell
// waits for, the command line taken, the signals set up (a closed pipe and
// a size limit made failed writes, the signal thread started), then the
// console.
#include "platform/console.h"

#include "platform/linux/console/console.h"
#include "platform/linux/run/cmdline.h"
#include "platform/linux/run/signals.h"
#include "platform/linux/run/supervisor.h"

#include <signal.h>

void startPlatform(int argc, char** argv)
{
    // The shell waits for a process that can always end: see supervisor.h.
    splitRun();
    takeCommandLine(argc, argv);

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
