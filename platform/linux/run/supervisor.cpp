// The supervisor: the process the shell waits for, which waits for the run
// (its one child), passes on to it the signals sent to the supervisor alone,
// stops when it stops, and ends as it ends: told by the run the moment its
// ending is done (a queued signal with the status), or else at the run's
// own end. It touches no terminal and writes nothing.
#include "platform/linux/run/supervisor.h"

#include "platform/linux/run/clock.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The run's word to the supervisor carries an exit status (0 to 255) or
// SIGNALLED plus a signal.
const int SIGNALLED = 256;
// How long the supervisor waits, once the run's ending is done, for the run
// to end too, before it looks whether a thread of the run waits in the
// kernel: a run that can end takes far less.
const int64_t END_WAIT_NS = 100 * 1000 * 1000;
const int64_t END_POLL_NS = 10 * 1000 * 1000; // after it, how often it looks again

pid_t supervisor;  // in the run: the supervisor's pid (0: none)
unsigned runStops; // in the supervisor: the times the run was seen to stop

int endSignal()
{
    return SIGRTMIN + 5; // SIGRTMIN + 4 wakes the run's main thread
}

int valueOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : SIGNALLED + WTERMSIG(status);
}

// Ends as the run ended, or ends: by the same status or the same signal.
[[noreturn]] void endAs(int value)
{
    if (value < SIGNALLED)
        _exit(value);
    int sig = value - SIGNALLED;
    // The run dumps its own core, if any: not this one too.
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    _exit(128 + sig); // one whose default action is not to end
}

// Whether a thread of the run sits in a wait that no signal ends (its
// state D in /proc): a file server's that took a request and went quiet.
bool runHeldInKernel(pid_t run)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(run));
    DIR* tasks = opendir(path);
    if (!tasks)
        return false;
    bool held = false;
    while (dirent* e = readdir(tasks)) {
        if (e->d_name[0] == '.')
            continue;
        char stat[512];
        snprintf(path, sizeof path, "/proc/%d/task/%.20s/stat", static_cast<int>(run), e->d_name);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        ssize_t n = fd >= 0 ? read(fd, stat, sizeof stat - 1) : -1;
        if (fd >= 0)
            close(fd);
        if (n <= 0)
            continue;
        stat[n] = 0;
        // pid (comm) state ...: the name may hold anything.
        const char* end = strrchr(stat, ')');
        if (end && end[1] == ' ' && end[2] == 'D')
            held = true;
    }
    closedir(tasks);
    return held;
}

// The run has said how it ends: waits for its end, so that it is reaped
// (what it used then counts in what the shell's wait reports), and ends by
// what that was. A run still there after END_WAIT_NS with a thread held in
// the kernel is left to end when it can: this ends by what the run said.
[[noreturn]] void endWithRun(pid_t run, int said, const sigset_t& childSignal)
{
    int64_t deadline = monotonicNow() + END_WAIT_NS;
    for (;;) {
        int status;
        pid_t got = waitpid(run, &status, WNOHANG);
        if (got == run)
            endAs(valueOf(status));
        if (got < 0 && errno != EINTR)
            endAs(said);
        timespec left = timeUntil(deadline);
        if (monotonicNow() >= deadline) {
            if (runHeldInKernel(run))
                endAs(said);
            left = timespecOf(END_POLL_NS);
        }
        siginfo_t info;
        sigtimedwait(&childSignal, &info, &left);
    }
}

// Stops as the run stopped, by the same signal; returns once continued.
void stopAsRun(int sig)
{
    struct sigaction sa = {}, found;
    sa.sa_handler = SIG_DFL;
    sigaction(sig, &sa, &found);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr); // stopped here until continued
    sigprocmask(SIG_BLOCK, &one, nullptr);
    sigaction(sig, &found, nullptr);
}

// Takes the run's changes that have come: true while it is stopped. Ends
// when the run has ended.
bool followRun(pid_t run, bool stopped)
{
    int status;
    for (pid_t got; (got = waitpid(run, &status, WNOHANG | WUNTRACED | WCONTINUED)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            endAs(SIGNALLED + SIGKILL); // not ours to wait for: cannot be
        }
        if (WIFSTOPPED(status)) {
            stopped = true;
            runStops++;
            stopAsRun(WSTOPSIG(status));
        } else if (WIFCONTINUED(status)) {
            stopped = false;
        } else {
            endAs(valueOf(status));
        }
    }
    return stopped;
}

[[noreturn]] void supervise(pid_t run)
{
    // Every signal is taken here by sigwaitinfo (all stay blocked): the
    // run's word, its changes, and those to pass on.
    sigset_t waited;
    sigfillset(&waited);
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    prctl(PR_SET_NAME, "vexil-watch", 0, 0, 0);
    // Holds nothing open: a reader of the run's output sees its end when
    // the run closes it (a pager waits for that), not when this one ends.
    if (syscall(SYS_close_range, 0U, ~0U, 0U) != 0) {
        long most = sysconf(_SC_OPEN_MAX);
        for (long fd = 0; fd < (most > 0 && most < 65536 ? most : 65536); fd++)
            close(static_cast<int>(fd));
    }
    bool stopped = false;
    for (;;) {
        siginfo_t info;
        int sig = sigwaitinfo(&waited, &info);
        if (sig < 0)
            continue;
        if (sig == endSignal()) {
            if (info.si_pid == run && info.si_code == SI_QUEUE)
                endWithRun(run, info.si_value.sival_int, childSignal);
            continue;
        }
        unsigned stopsBefore = runStops;
        stopped = followRun(run, stopped);
        if (sig == SIGCHLD)
            continue;
        // The terminal sends its signals (Ctrl-C, Ctrl-Z, Ctrl-\, a resize)
        // to the whole foreground group, the run with it; one sent to this
        // process alone is the run's. A hang-up may come to this process
        // alone as the session's leader: always the run's.
        bool toGroup = info.si_code == SI_KERNEL;
        // A stop sent to the whole job (`kill -TSTP %1`) reaches the run
        // too, and nothing tells the two apart: a run that has stopped since
        // it came took it itself, and one passed on now would stop it again
        // as soon as it is continued. One passed on before the run stops
        // joins the stop signal it has pending; one that finds it stopped
        // is discarded by the continuing.
        bool stopSignal = sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
        if (stopSignal && runStops != stopsBefore)
            continue;
        if (sig == SIGCONT) {
            if (!toGroup && stopped)
                kill(run, SIGCONT);
        } else if (!toGroup || sig == SIGHUP) {
            kill(run, sig);
        }
    }
}

} // namespace

void splitRun()
{
    sigset_t all, saved;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &saved);
    // The supervisor waits for the run: its end must not be ignored (as a
    // parent may leave SIGCHLD). The run gets back what was found.
    struct sigaction dfl = {}, found;
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &dfl, &found);
    pid_t parent = getpid();
    pid_t run = fork();
    if (run == 0) {
        // Killed should the supervisor go first (killed itself): nothing
        // of the run outlives the shell's wait.
        prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (getppid() != parent)
            raise(SIGKILL);
        supervisor = parent;
        sigaction(SIGCHLD, &found, nullptr);
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        return;
    }
    if (run < 0) {
        sigaction(SIGCHLD, &found, nullptr);
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        return;
    }
    supervise(run);
}

pid_t runSupervisor()
{
    return supervisor;
}

namespace {

// Tells the supervisor how the run ends, then gives up standard output and,
// unless `keepErrors`, standard error (put on /dev/null, or closed when no
// descriptor is left for it), where the run writes nothing more: a reader of
// either (`| cat`) sees their end now, though the process may not end until
// a file server lets a thread of it go. Told first: a descriptor on that
// server's file system could hold the close.
void tellEnding(int value, bool keepErrors)
{
    if (supervisor > 0) {
        // Wider than the status it carries: the rest is zeroed, not sent unset.
        sigval word;
        memset(&word, 0, sizeof word);
        word.sival_int = value;
        sigqueue(supervisor, endSignal(), word);
    }
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (int fd = STDOUT_FILENO; fd <= (keepErrors ? STDOUT_FILENO : STDERR_FILENO); fd++) {
        if (null < 0)
            close(fd);
        else if (null != fd)
            dup2(null, fd);
    }
    if (null > STDERR_FILENO)
        close(null);
}

} // namespace

void endingDone(int status)
{
    tellEnding(status & 0xff, false);
}

void endingDoneBySignal(int sig, bool keepErrors)
{
    tellEnding(SIGNALLED + sig, keepErrors);
}
