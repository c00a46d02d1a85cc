// The terminal's mode for the run and its way back: switched once at start,
// put back at every end (the normal one, the break and a failed write call
// leaveRunMode; a signal that ends the run puts it back in its handler),
// handed back while Ctrl-Z has the run stopped and taken again on continuing.
#include "platform/linux/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <termios.h>
#include <unistd.h>

volatile sig_atomic_t inputSignalled = 1;
bool inputSignals;

namespace {

// The signal that the terminal sends for typed input. Not SIGIO: when input
// signals are switched on, the kernel first makes the terminal's foreground
// process group their receiver, and SIGIO would end any program of a
// pipeline sharing that group before the run claims them for itself; SIGURG
// is ignored by default.
const int INPUT_SIGNAL = SIGURG;

int ttyFd = -1;
termios foundModes;  // as the run found them, put back at every end
termios runModes;
termios appliedModes;  // the run's modes as the terminal took them
int foundFileFlags;
volatile sig_atomic_t runWanted;  // between enterRunMode and leaveRunMode
volatile sig_atomic_t runModeOn;  // the terminal is in the run's mode now

struct sigaction foundActions[NSIG];  // to pass an ending signal on
struct sigaction stopAction;

// Room for the handlers when the walk has run out of stack.
alignas(16) char signalStack[64 * 1024];

// Every signal is held off while the terminal changes hands, so that a
// handler never finds it half switched (the modes set, the record of them
// not yet); SIGTTOU among them lets a run moved to the background by
// another program put the terminal back rather than be stopped for trying.
struct SignalsHeld {
    sigset_t saved;
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved, nullptr); }
};

void setModes(const termios& modes)
{
    int n;
    do
        n = tcsetattr(ttyFd, TCSANOW, &modes);
    while (n < 0 && errno == EINTR);
}

bool sameModes(const termios& a, const termios& b)
{
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag)
        return false;
    for (unsigned i = 0; i < NCCS; i++)
        if (a.c_cc[i] != b.c_cc[i])
            return false;
    return true;
}

// Hands the terminal back as found; async-signal-safe. A terminal whose
// modes another program has changed meanwhile (a pager reading the same
// terminal at the end of a pipeline) is that program's now: left alone.
void putBack()
{
    SignalsHeld held;
    if (!runModeOn)
        return;
    runModeOn = 0;
    termios now;
    if (tcgetattr(ttyFd, &now) == 0 && !sameModes(now, appliedModes))
        return;
    setModes(foundModes);
}

// Takes the run's mode, unless the run is in the background (continued with
// `bg`): the terminal is the shell's then, until `fg` continues the run again.
void takeRunMode()
{
    SignalsHeld held;
    if (!runWanted || tcgetpgrp(ttyFd) != getpgrp())
        return;
    setModes(runModes);
    if (tcgetattr(ttyFd, &appliedModes) != 0)
        appliedModes = runModes;
    runModeOn = 1;
    inputSignalled = 1;  // keys typed while stopped went to the shell, or not
}

void onInput(int)
{
    inputSignalled = 1;
}

void onStop(int)
{
    int savedErrno = errno;
    putBack();
    struct sigaction stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &stopAction, nullptr);
    takeRunMode();
    errno = savedErrno;
}

void onContinue(int)
{
    int savedErrno = errno;
    takeRunMode();
    errno = savedErrno;
}

bool isFault(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
}

// A signal that ends the run: the terminal put back, then the signal passed
// on to the action found at start (the default one: the run ends by it).
void onEnd(int sig, siginfo_t* info, void*)
{
    int savedErrno = errno;
    runWanted = 0;
    putBack();
    sigaction(sig, &foundActions[sig], nullptr);
    // A fault raised by the processor comes again when the handler returns.
    if (isFault(sig) && info && info->si_code > 0) {
        errno = savedErrno;
        return;
    }
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    errno = savedErrno;
}

// Every signal whose default action ends the process, but the break (its own
// handler), those ignored for the run (SIGPIPE, SIGXFSZ) and SIGKILL.
bool endsTheRun(int sig)
{
    switch (sig) {
    case SIGHUP: case SIGQUIT: case SIGILL: case SIGTRAP: case SIGABRT: case SIGBUS:
    case SIGFPE: case SIGUSR1: case SIGSEGV: case SIGUSR2: case SIGALRM: case SIGTERM:
    case SIGSTKFLT: case SIGXCPU: case SIGVTALRM: case SIGPROF: case SIGIO: case SIGPWR:
    case SIGSYS:
        return true;
    default:
        return sig >= SIGRTMIN && sig <= SIGRTMAX;
    }
}

void catchEndingSignals()
{
    stack_t ss = {};
    ss.ss_sp = signalStack;
    ss.ss_size = sizeof signalStack;
    sigaltstack(&ss, nullptr);

    struct sigaction end = {};
    end.sa_sigaction = onEnd;
    end.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&end.sa_mask);
    for (int sig = 1; sig < NSIG; sig++) {
        if (!endsTheRun(sig) || sigaction(sig, nullptr, &foundActions[sig]) != 0)
            continue;
        // A signal ignored at start (as under nohup) stays ignored.
        if (!(foundActions[sig].sa_flags & SA_SIGINFO) && foundActions[sig].sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &end, nullptr);
    }
}

}  // namespace

void enterRunMode(int fd)
{
    if (tcgetattr(fd, &foundModes) != 0)
        return;
    ttyFd = fd;
    foundFileFlags = fcntl(fd, F_GETFL);
    runModes = foundModes;
    // Keys come one by one as typed, unseen; Ctrl-C and Ctrl-Z keep their
    // meaning. Enter gives its own carriage return, as on the PC. A read
    // returns at once, with or without a key.
    runModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    runModes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    runModes.c_cc[VMIN] = 0;
    runModes.c_cc[VTIME] = 0;

    catchEndingSignals();
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onInput;
    sigaction(INPUT_SIGNAL, &sa, nullptr);
    sigaddset(&sa.sa_mask, SIGCONT);
    sa.sa_handler = onStop;
    stopAction = sa;
    struct sigaction found;
    // A shell without job control has the stop ignored: it stays so.
    if (sigaction(SIGTSTP, nullptr, &found) == 0 && found.sa_handler != SIG_IGN)
        sigaction(SIGTSTP, &stopAction, nullptr);
    sa.sa_handler = onContinue;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGCONT, &sa, nullptr);

    // Input signals go to this process alone (see INPUT_SIGNAL), so that the
    // test after every entry costs a look at a flag.
    inputSignals = foundFileFlags >= 0 && fcntl(fd, F_SETSIG, INPUT_SIGNAL) == 0 &&
                   fcntl(fd, F_SETFL, foundFileFlags | O_ASYNC) == 0 &&
                   fcntl(fd, F_SETOWN, getpid()) == 0;
    inputSignalled = 1;  // keys typed ahead signal nothing

    runWanted = 1;
    takeRunMode();
}

void leaveRunMode()
{
    if (ttyFd < 0)
        return;
    SignalsHeld held;
    runWanted = 0;
    putBack();
    if (foundFileFlags >= 0)
        fcntl(ttyFd, F_SETFL, foundFileFlags);
}
