// The terminal's mode for the run and its way back: switched once at start,
// put back at every end (the normal one, the break and a failed write call
// leaveRunMode; a signal that ends the run puts it back first), handed back
// while Ctrl-Z has the run stopped and taken again on continuing, and left to
// a pager that reads the same terminal.
#include "platform/linux/console/terminal.h"

#include "platform/linux/console/console.h"
#include "platform/linux/console/listing.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/run/ending.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/signals.h"
#include "platform/linux/run/supervisor.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// The rules of terminal.h, checked where the build checks (check.h); abort
// is safe in a handler.
#if VEXIL_CHECKS
#define TERMINAL_RULE(holds) ((holds) ? (void)0 : abort())
#else
#define TERMINAL_RULE(holds) ((void)0)
#endif

volatile sig_atomic_t inputSignalled = 1;
bool inputSignals;
volatile sig_atomic_t continuedCount;

namespace {

// The signal that the terminal sends for typed input. Not SIGIO: when input
// signals are switched on, the kernel first makes the terminal's foreground
// process group their receiver, and SIGIO would end any program of a
// pipeline sharing that group before the run claims them for itself; SIGURG
// is ignored by default.
const int INPUT_SIGNAL = SIGURG;

std::atomic<int> ttyFd {-1}; // read by the signal thread too
int keyFd = -1;              // the run's own descriptor for reading keys
termios foundModes;          // as the run found them, put back at every end
termios runModes;
termios appliedModes; // the run's modes as the terminal took them
int foundFileFlags;
std::atomic<int> runWanted {0}; // between enterRunMode and leaveRunMode
// The run has begun to end: set once, under modesBusy, never cleared.
std::atomic<int> endingBegun {0};
// Bytes typed ahead in which Enter came as a line feed, not yet read: set
// as the run first takes its mode (also in a handler), read off by the
// keyboard; the main thread's alone.
std::atomic<unsigned> enterAheadBytes {0};
std::atomic<int> runModeOn {0};   // the terminal is in the run's mode now
std::atomic<int> everApplied {0}; // the run's mode was set at least once
std::atomic<int> yielded {0};     // another program reads the terminal
// Started in the background: the modes found are taken in the foreground.
std::atomic<int> modesPending {0};
// Held while the modes change hands, with every signal but the faults
// blocked in the holder, between the main thread (and its handlers), the
// signal thread and the handler of a fault in whichever thread raised it (a
// worker's too), which never waits for it for good (handBackAtFault).
std::atomic_flag modesBusy = ATOMIC_FLAG_INIT;
std::atomic<pid_t> modesHolder {0}; // the thread holding modesBusy, 0 for none

struct sigaction foundActions[NSIG]; // to pass an ending signal on
struct sigaction stopAction;

// Room for the handlers when the walk has run out of stack.
alignas(16) char signalStack[64 * 1024];

// Every signal but the faults and the abort.
sigset_t allButFaults()
{
    sigset_t set;
    sigfillset(&set);
    for (int sig = 1; sig < NSIG; sig++)
        if (raisedWithin(sig))
            sigdelset(&set, sig);
    return set;
}

// Every signal but a fault is held off while the terminal changes hands, so
// that a handler never finds it half switched (the modes set, the record of
// them not yet); SIGTTOU among them lets a run moved to the background by
// another program put the terminal back rather than be stopped for trying.
// A fault is not (blocked, it would end the run at once, its handler never
// run): its handler puts the modes back without waiting for the lock.
struct SignalsHeld {
    sigset_t saved;
    SignalsHeld()
    {
        sigset_t held = allButFaults();
        pthread_sigmask(SIG_BLOCK, &held, &saved);
        while (modesBusy.test_and_set(std::memory_order_acquire))
            ;
        modesHolder = static_cast<pid_t>(syscall(SYS_gettid));
    }
    ~SignalsHeld()
    {
        modesHolder = 0;
        modesBusy.clear(std::memory_order_release);
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    }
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
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag
        || a.c_lflag != b.c_lflag)
        return false;
    for (unsigned i = 0; i < NCCS; i++)
        if (a.c_cc[i] != b.c_cc[i])
            return false;
    return true;
}

// Hands the terminal back as found. A terminal whose modes another program
// has changed meanwhile (a pager reading the same terminal at the end of a
// pipeline) is that program's now: left alone.
// Takes `modes` as the ones found, to put back at the end, and makes the
// run's own from them. A terminal out of canonical input is another
// program's: a pager of the same pipeline that started first.
bool takeFoundModes(const termios& modes)
{
    if (!(modes.c_lflag & ICANON)) {
        yielded = 1;
        return false;
    }
    foundModes = modes;
    runModes = modes;
    // Keys come one by one as typed, unseen; Ctrl-C and Ctrl-Z keep their
    // meaning. Enter gives its own carriage return, as on the PC. A read
    // waits for a key as any program's would (another program reading the
    // same terminal must never see a read end early); the run's own
    // descriptor for keys is non-blocking instead, and its reads return at
    // once.
    runModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    runModes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
    runModes.c_cc[VMIN] = 1;
    runModes.c_cc[VTIME] = 0;
    return true;
}

void putBackHeld()
{
    if (!runModeOn)
        return;
    runModeOn = 0;
    termios now;
    if (tcgetattr(ttyFd, &now) == 0 && !sameModes(now, appliedModes)) {
        yielded = 1;
        return;
    }
    setModes(foundModes);
}

void putBack()
{
    SignalsHeld held;
    putBackHeld();
}

// Takes the run's mode, unless the run is in the background (continued with
// `bg`): the terminal is the shell's then, until `fg` continues the run
// again; nor once another program reads the terminal.
void takeRunMode()
{
    SignalsHeld held;
    if (!runWanted || endingBegun || yielded || tcgetpgrp(ttyFd) != getpgrp())
        return;
    if (modesPending) {
        termios modes;
        if (tcgetattr(ttyFd, &modes) != 0 || !takeFoundModes(modes))
            return;
        modesPending = 0;
    }
    setModes(runModes);
    if (tcgetattr(ttyFd, &appliedModes) != 0)
        appliedModes = runModes;
    // What was typed before went through the modes found: with them an
    // Enter waits in the queue as a line feed, where the run's own mode
    // would have kept the carriage return that the PC gives.
    int waiting = 0;
    if (!everApplied && (foundModes.c_iflag & ICRNL) && !(foundModes.c_iflag & IGNCR)
        && ioctl(ttyFd, TIOCINQ, &waiting) == 0 && waiting > 0)
        enterAheadBytes = static_cast<unsigned>(waiting);
    TERMINAL_RULE(!endingBegun);
    runModeOn = 1;
    everApplied = 1;
    inputSignalled = 1; // keys typed while stopped went to the shell, or not
}

void onInput(int)
{
    inputSignalled = 1;
}

void onStop(int)
{
    int savedErrno = errno;
    // The shell's next line must not land on a stale status line.
    writeEndingLine(false);
    putBack();
    sigset_t tstp = defaultActionFor(SIGTSTP);
    // Raised while still blocked, it joins a stop that came meanwhile (the
    // same one passed on by the supervisor): the run stops once.
    raise(SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr); // stops here until continued
    sigaction(SIGTSTP, &stopAction, nullptr);
    continuedCount = continuedCount + 1;
    takeRunMode();
    errno = savedErrno;
}

void onContinue(int)
{
    int savedErrno = errno;
    continuedCount = continuedCount + 1;
    takeRunMode();
    errno = savedErrno;
}

bool isFault(int sig)
{
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
}

// A signal that ends the run in the thread it is raised in (a fault, an
// abort; without the signal thread, one from outside too): the ending
// claimed and the terminal put back, then the signal passed on to the action
// found at start (for a fault, the one that tells the supervisor, signals.h;
// after it the default one: the run ends by it).
void onEnd(int sig, siginfo_t* info, void*)
{
    int savedErrno = errno;
    actOffMainThread(END_FAULT);
    // The shell gets its whole screen back, the status row cleared.
    giveRowBackAtFault();
    sigaction(sig, &foundActions[sig], nullptr);
    // A fault raised by the processor comes again when the handler returns.
    if (isFault(sig) && info && info->si_code > 0) {
        errno = savedErrno;
        return;
    }
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    errno = savedErrno;
}

// Every signal whose default action ends the process, but the break, those
// ignored for the run (SIGPIPE, SIGXFSZ) and SIGKILL.
bool endsTheRun(int sig)
{
    return comesFromOutside(sig) || raisedWithin(sig);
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
    bool threadTakes = signalThreadRunning();
    for (int sig = 1; sig < NSIG; sig++) {
        if (!endsTheRun(sig) || (threadTakes && !raisedWithin(sig))
            || sigaction(sig, nullptr, &foundActions[sig]) != 0)
            continue;
        // A signal ignored at start (as under nohup) stays ignored.
        if (!(foundActions[sig].sa_flags & SA_SIGINFO) && foundActions[sig].sa_handler == SIG_IGN)
            continue;
        sigaction(sig, &end, nullptr);
    }
}

// Whether a process other than this one is in this process group: the
// programs of the same pipeline, among them a pager.
bool groupShared()
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    pid_t self = getpid(), group = getpgrp();
    bool shared = false;
    while (dirent* e = readdir(proc)) {
        pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        // The run's supervisor (supervisor.h) shares no terminal.
        if (pid <= 0 || pid == self || pid == runSupervisor())
            continue;
        char path[64], stat[512];
        snprintf(path, sizeof path, "/proc/%d/stat", pid);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0)
            continue;
        stat[n] = 0;
        // pid (comm) state ppid pgrp ...: the name may hold anything.
        const char* end = strrchr(stat, ')');
        int ppid, pgrp;
        char state;
        if (end && sscanf(end + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == group
            && state != 'Z') {
            shared = true;
            break;
        }
    }
    closedir(proc);
    return shared;
}

// Whether the program that took the terminal may still give it back: a
// reader of the listing's pipe in the run's own pipeline, or without a pipe
// another process of the run's group.
bool otherReaderThere()
{
    return listingInPipe() ? listingReader() == READER_IN_GROUP : groupShared();
}

// The pager has gone: killed, it left its own modes; quit, it put back the
// run's. Either way the ones found go back in their place. Not while the
// pipe still has a reader outside the pipeline, whose modes they may be.
void putBackAfterDeadReader()
{
    if (listingInPipe() && listingReader() != READER_NONE)
        return;
    SignalsHeld held;
    termios now;
    if (everApplied && tcgetattr(ttyFd, &now) == 0 && !sameModes(now, foundModes))
        setModes(foundModes);
}

// A pager that took the terminal during the run put the run's modes aside
// to restore when it quits: the modes found go back only after that. The
// run has ended for everything else meanwhile.
void waitForTerminalBack()
{
    // Replaced rather than closed, so that their numbers are never free
    // for a reading still going on to take.
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null > STDERR_FILENO) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    } else {
        if (null >= 0)
            close(null);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
    }
    const timespec step = {0, 20 * 1000 * 1000};
    for (unsigned round = 0;; round++) {
        termios now;
        if (tcgetattr(ttyFd, &now) != 0)
            return;
        if (sameModes(now, appliedModes)) {
            setModes(foundModes);
            return;
        }
        // A pager that has gone without putting the modes back (killed)
        // leaves nothing to wait for.
        if (round % 25 == 0 && !otherReaderThere()) {
            putBackAfterDeadReader();
            return;
        }
        nanosleep(&step, nullptr);
    }
}

// The terminal is still in another program's hands (its modes not the ones
// found): waits for it to give it back, then puts back the ones found.
void waitForTerminalBackIfTaken()
{
    termios now;
    if (tcgetattr(ttyFd, &now) == 0 && !sameModes(now, foundModes))
        waitForTerminalBack();
}

} // namespace

void enterRunMode(int fd, int keys)
{
    termios modes;
    if (tcgetattr(fd, &modes) != 0)
        return;
    ttyFd = fd;
    keyFd = keys;
    foundFileFlags = fcntl(keys, F_GETFL);
    // In the background the terminal's modes are the shell's for now (its
    // line editor's): the run's own are made from those it finds when it
    // first comes to the foreground.
    if (tcgetpgrp(fd) != getpgrp())
        modesPending = 1;
    else if (!takeFoundModes(modes))
        return;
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

    if (foundFileFlags >= 0)
        fcntl(keys, F_SETFL, foundFileFlags | O_NONBLOCK);
    // Input signals go to this process alone (see INPUT_SIGNAL), so that the
    // test after every entry costs a look at a flag.
    inputSignals = foundFileFlags >= 0 && fcntl(keys, F_SETSIG, INPUT_SIGNAL) == 0
        && fcntl(keys, F_SETFL, foundFileFlags | O_NONBLOCK | O_ASYNC) == 0
        && fcntl(keys, F_SETOWN, getpid()) == 0;
    inputSignalled = 1; // keys typed ahead signal nothing

    runWanted = 1;
    takeRunMode();
}

void leaveRunMode()
{
    if (ttyFd < 0)
        return;
    bool waitForPager;
    {
        SignalsHeld held;
        endingBegun = 1;
        runWanted = 0;
        putBackHeld();
        waitForPager = everApplied && yielded && !runModeOn;
        if (foundFileFlags >= 0)
            fcntl(keyFd, F_SETFL, foundFileFlags);
    }
    if (waitForPager)
        waitForTerminalBackIfTaken();
}

bool terminalTakenAtEnd()
{
    if (ttyFd < 0)
        return false;
    SignalsHeld held;
    TERMINAL_RULE(endingBegun);
    // The hand-back found another program's modes, or the main thread had
    // seen them before (the run's mode is put back then only at the end).
    return everApplied && yielded && !runModeOn;
}

void awaitTerminalBack()
{
    waitForTerminalBackIfTaken();
}

void waitForPagerToGiveBack()
{
    termios taken;
    if (ttyFd < 0 || tcgetattr(ttyFd, &taken) != 0)
        return;
    const timespec step = {0, 20 * 1000 * 1000};
    for (unsigned round = 0;; round++) {
        // A break ends the run as at any other test; its ending waits for
        // the pager in turn, before the modes found go back.
        noticeBreak();
        termios now;
        if (tcgetattr(ttyFd, &now) != 0 || !sameModes(now, taken))
            return;
        // Looked at less often: a look reads /proc.
        if (round % 5 == 0 && !otherReaderThere()) {
            putBackAfterDeadReader();
            return;
        }
        nanosleep(&step, nullptr);
    }
}

void holdTerminal()
{
    SignalsHeld held;
    endingBegun = 1;
}

bool endingHasBegun()
{
    return endingBegun != 0;
}

void handBackAtFault()
{
    // How long a fault waits for another thread that holds the modes: far
    // longer than a change of them takes, unless that thread faulted too.
    const int64_t OTHER_HOLDER_NS = 100 * 1000 * 1000;
    sigset_t held = allButFaults(), saved;
    pthread_sigmask(SIG_BLOCK, &held, &saved);
    bool locked = false;
    pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    // Held by the thread that faulted, the lock is never given back.
    if (modesHolder != self) {
        int64_t deadline = monotonicNow() + OTHER_HOLDER_NS;
        while (!(locked = !modesBusy.test_and_set(std::memory_order_acquire))
               && monotonicNow() < deadline)
            ;
    }
    endingBegun = 1;
    if (locked) {
        modesHolder = self;
        putBackHeld();
        modesHolder = 0;
        modesBusy.clear(std::memory_order_release);
    } else if (ttyFd >= 0 && !modesPending) {
        // In the middle of a change: the modes found are whole (they are
        // taken only while modesPending is still set), and a terminal that
        // has the run's own modes, or those it last applied, gets them back.
        termios now;
        if (tcgetattr(ttyFd, &now) == 0
            && (sameModes(now, runModes) || (everApplied && sameModes(now, appliedModes))))
            setModes(foundModes);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void handBackTerminal()
{
    // Held first: a thread that is about to take the run's mode either has
    // it already, and it is put back here, or finds the ending begun.
    holdTerminal();
    if (ttyFd >= 0)
        putBack();
}

void discardTyped()
{
    // What is typed for a pager that has the keyboard stays its own (an
    // ending hands the terminal back first, and so learns whether it has).
    if (ttyFd >= 0 && !yielded)
        tcflush(ttyFd, TCIFLUSH);
}

sigset_t defaultActionFor(int sig)
{
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    return one;
}

StopHeld::StopHeld()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, &saved);
}

StopHeld::~StopHeld()
{
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

void retakeRunMode()
{
    if (ttyFd >= 0 && runWanted && !endingBegun && !runModeOn && !yielded)
        takeRunMode();
}

unsigned takeTypedAhead(unsigned count)
{
    unsigned ahead = enterAheadBytes;
    unsigned taken = count < ahead ? count : ahead;
    enterAheadBytes = ahead - taken;
    return taken;
}

bool keyboardOwned()
{
    if (yielded)
        return false;
    if (!runModeOn)
        return true;
    termios now;
    if (tcgetattr(ttyFd, &now) == 0 && !sameModes(now, appliedModes)) {
        yielded = 1;
        // Its keys signal nothing to the run any more.
        if (inputSignals)
            fcntl(keyFd, F_SETFL, foundFileFlags | O_NONBLOCK);
        return false;
    }
    return true;
}

#if VEXIL_CHECKS
void faultWhileChangingModes(bool abortThere)
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    SignalsHeld held;
    if (abortThere || page == MAP_FAILED)
        abort();
    *static_cast<volatile char*>(page) = 1;
    abort();
}
#endif
