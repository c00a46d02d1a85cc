// The signal thread. Ctrl-C is passed to the main thread, which acts on it at
// its next console write or key test (or at once when it waits on a write);
// only when the main thread does not end the run within a quarter of a
// second, held in a system call, does this thread end it as a break. The
// other ending signals are acted on here at once: the terminal put back (once
// a pager that took it has given it back), the line cleaned, then the
// signal's own default action ends the process, which
// also ends a main thread held in a killable wait. Also the last handler of a
// fault, which tells the supervisor.
#include "platform/linux/run/signals.h"

#include "platform/linux/console/terminal.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/run/ending.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/supervisor.h"
#include "platform/linux/run/thread.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace {

// How long the main thread has to act on a break itself.
const long BREAK_GRACE_NS = 250L * 1000 * 1000;

pthread_t mainThread;
sigset_t taken; // the signals the thread takes
int wakeSignal; // sent to the main thread for a break; breaks a wait
bool threadRunning;

void onWake(int)
{
    breakPending = 1;
}

struct sigaction faultFound[NSIG]; // the actions of the faults found at start

// A fault or an abort, in whichever thread of the run raised it, after the
// terminal's handler has put the terminal back (it passes the signal on to
// this one): the supervisor is told at once, so that the shell's prompt does
// not wait for a thread held by a file server, then the action found at
// start takes the signal (the default one ends the process; a sanitizer's
// reports first).
void onFault(int sig, siginfo_t* info, void*)
{
    int savedErrno = errno;
    // An action of its own found (a sanitizer's) reports on standard error.
    bool reportFollows = (faultFound[sig].sa_flags & SA_SIGINFO)
        || faultFound[sig].sa_handler != SIG_DFL;
    endingDoneBySignal(sig, reportFollows);
    sigaction(sig, &faultFound[sig], nullptr);
    // A fault raised by the processor comes again when the handler returns.
    bool processor = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
    if (!processor || !info || info->si_code <= 0)
        raise(sig); // blocked here: taken as the handler returns
    errno = savedErrno;
}

// Each fault and the abort go through onFault before the action found.
void catchFaults()
{
    struct sigaction sa = {};
    sa.sa_sigaction = onFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig = 1; sig < NSIG; sig++) {
        if (!raisedWithin(sig) || sigaction(sig, nullptr, &faultFound[sig]) != 0)
            continue;
        // A signal ignored at start stays ignored.
        if (!(faultFound[sig].sa_flags & SA_SIGINFO) && faultFound[sig].sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &sa, nullptr);
    }
}

} // namespace

bool comesFromOutside(int sig)
{
    switch (sig) {
    case SIGHUP:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX && sig != wakeSignal;
    }
}

bool raisedWithin(int sig)
{
    switch (sig) {
    case SIGILL:
    case SIGTRAP:
    case SIGABRT:
    case SIGBUS:
    case SIGFPE:
    case SIGSEGV:
    case SIGSYS:
        return true;
    default:
        return false;
    }
}

namespace {

// A pager took the terminal during the run and keeps the run's modes to put
// back when it quits: the ending waits for that before the modes found go
// back, else nothing would put them back. The shell waits for the pager
// anyway. The main thread, woken as for a break, comes to rest at its next
// test meanwhile (the ending is not its own) rather than draw on the
// pager's screen.
void waitForPagerAtEnd()
{
    if (!terminalTakenAtEnd())
        return;
    pthread_kill(mainThread, wakeSignal);
    awaitTerminalBack();
}

[[noreturn]] void endBySignal(int sig)
{
    actOffMainThread(END_SIGNAL);
    waitForPagerAtEnd();
    endingDoneBySignal(sig);
    sigset_t one = defaultActionFor(sig);
    // Raised while blocked here, delivered as it is unblocked: the process
    // ends by the signal, as it would without vexil's care for the terminal.
    raise(sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    for (;;)
        pause();
}

// The main thread did not act on the break in time.
void endByBreak()
{
    if (actOffMainThread(END_BREAK_BY_SIGNAL_THREAD)) {
        waitForPagerAtEnd();
        endingDone(ENDINGS[END_BREAK_BY_SIGNAL_THREAD].status);
        _exit(ENDINGS[END_BREAK_BY_SIGNAL_THREAD].status);
    }
}

void* takeSignals(void*)
{
    bool breakWaiting = false;
    int64_t deadline = 0;
    for (;;) {
        siginfo_t info;
        int sig;
        if (breakWaiting) {
            timespec left = timeUntil(deadline);
            sig = sigtimedwait(&taken, &info, &left);
        } else {
            sig = sigwaitinfo(&taken, &info);
        }
        if (sig < 0) {
            if (errno == EAGAIN && breakWaiting) {
                breakWaiting = false;
                endByBreak();
            }
            continue;
        }
        if (sig == SIGINT) {
            pthread_kill(mainThread, wakeSignal);
            if (!breakWaiting) {
                breakWaiting = true;
                deadline = monotonicNow() + BREAK_GRACE_NS;
            }
            continue;
        }
        endBySignal(sig);
    }
}

} // namespace

void startSignals()
{
    catchFaults();
    mainThread = pthread_self();
    wakeSignal = SIGRTMIN + 4;
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onWake; // no SA_RESTART: the wake ends a blocked write
    sigaction(wakeSignal, &sa, nullptr);

    sigemptyset(&taken);
    sigaddset(&taken, SIGINT);
    for (int sig = 1; sig < NSIG; sig++) {
        struct sigaction found;
        if (!comesFromOutside(sig) || sigaction(sig, nullptr, &found) != 0)
            continue;
        // A signal ignored at start (as under nohup) stays ignored.
        if (!(found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_IGN)
            continue;
        sigaddset(&taken, sig);
    }

    // The thread blocks every signal (it takes its own with sigwait); the
    // main thread blocks only those the thread takes.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &taken, &saved);
    threadRunning = startThread(takeSignals, 256 * 1024, all);
    if (!threadRunning) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        // Without the thread a break is noticed as before, by a handler.
        sigaction(SIGINT, &sa, nullptr);
    }
}

bool signalThreadRunning()
{
    return threadRunning;
}
