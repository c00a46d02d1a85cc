// ptyrun: runs one command with a fresh 80x24 pseudo-terminal as its
// controlling terminal, so that its console is a live terminal, and reads
// what it writes there as a terminal emulator takes it in. The one terminal
// runner of the benchmarks and of the tests' scripts.
//
//   ptyrun [OPTION]... [--] COMMAND [ARG...]
//
// The command's standard input, output and error stay ptyrun's own unless
// --terminal-stdio puts all three on the terminal (the way a person at the
// terminal starts it). Without --report ptyrun prints nothing of its own and
// exits with the command's status (128 + N for signal N). What it looks at
// in the command (--stuck, --at-read, --fds) it looks at in vexil's run, the
// child of the process the shell waits for; signals go to the command.
//
//   --out FILE        keeps every byte that reached the terminal in FILE
//   --terminal-stdio  standard input, output and error on the terminal
//   --no-terminal     the command gets no controlling terminal (a session of
//                     its own all the same): the same launch, to compare with
//   --stdout FILE     standard output to FILE (created or truncated)
//   --close FD        closes descriptor FD in the command (repeatable)
//   --timeout SECONDS kills the command after that long (default: never)
//   --report          prints "fd N TARGET" lines (--fds), "status exit N" or
//                     "status signal N", "elapsed SECONDS" (from the action
//                     to the end), then "modes restored" or "modes changed
//                     ..." ("modes gone" after --hangup); exits 0, or 3 on
//                     a timeout
//   --wait TEXT       waits until TEXT has appeared on the terminal (with
//                     --raw, also until the command has switched the terminal
//                     out of canonical input; with --stuck, also until its
//                     main thread sits in one system call other than a read,
//                     write or wait of its own: a file server that stopped
//                     answering holds it there); then acts:
//   --after FILE      waits also until FILE exists (made by what the command
//                     has set off: a file server that took a request)
//   --at-read N       instead of waiting for text, holds the command's main
//                     thread as it begins its N-th reading of a directory
//                     (getdents64), and acts there before letting it go
//   --at-read-of DIR  the same, at its first reading of directory DIR
//   --fds             stops reading the terminal, and lists the command's
//                     open descriptors once it is found with every thread
//                     held in a system call that moves none (blocked writing
//                     to the full terminal, or caught in one by a ptrace
//                     stop, which the command does not see)
//   --signal N        sends it signal N
//   --keys TEXT       types TEXT on the terminal
//   --hangup          closes the terminal's far side (the terminal goes away)
//   --mark FILE       creates FILE
//   --run COMMAND     runs COMMAND (sh -c) and waits for it; with --at-read,
//                     once every other thread of the command waits (for
//                     work, or for a signal), so that what they were doing
//                     is done before COMMAND changes anything
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    fprintf(stderr, "ptyrun: %s: %s\n", what, strerror(errno));
    exit(3);
}

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Where thread `tid` of a process is, as /proc/PID/task/TID/syscall says: the
// number of the system call it sits in (or, stopped on its way out of one,
// last entered), NOT_IN_CALL in its own code or in the kernel for another
// reason (a fault, an interrupt), RUNNING while it runs (the kernel tells no
// more then), GONE once it has ended. Only a thread that is not running is
// held where the number says.
const long NOT_IN_CALL = -1, RUNNING = -2, GONE = -3;
long systemCall(pid_t pid, pid_t tid, std::string* whole = nullptr)
{
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/syscall";
    char call[256] = {0};
    FILE* f = fopen(path.c_str(), "r");
    size_t got = f ? fread(call, 1, sizeof call - 1, f) : 0;
    if (f)
        fclose(f);
    if (whole)
        *whole = call;
    if (got == 0)
        return GONE;
    if (strncmp(call, "running", 7) == 0)
        return RUNNING;
    if (call[0] < '0' || call[0] > '9')
        return NOT_IN_CALL;
    return strtol(call, nullptr, 10);
}

// Whether the main thread of `pid` sits in one system call that is not a
// read, write, poll or sleep: the same call seen twice, 100 ms apart.
bool heldInSystemCall(pid_t pid)
{
    std::string first, second;
    long number = systemCall(pid, pid, &first);
    if (number < 0)
        return false;
    for (long own : {SYS_read, SYS_write, SYS_poll, SYS_nanosleep, SYS_rt_sigtimedwait, SYS_ppoll,
                     SYS_clock_nanosleep})
        if (number == own)
            return false;
    usleep(100000);
    systemCall(pid, pid, &second);
    return first == second;
}

void listDescriptors(pid_t pid)
{
    std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n < 0)
            continue;
        target[n] = 0;
        printf("fd %d %s\n", fd, target);
    }
}

// Whether a thread held in system call `number` may be halfway through
// giving a descriptor a new number: opening, duplicating or closing one.
bool movesDescriptor(long number)
{
    for (long moving : {
#ifdef SYS_open
             static_cast<long>(SYS_open),
#endif
#ifdef SYS_dup2
             static_cast<long>(SYS_dup2),
#endif
             static_cast<long>(SYS_openat), static_cast<long>(SYS_openat2),
             static_cast<long>(SYS_fcntl), static_cast<long>(SYS_dup), static_cast<long>(SYS_dup3),
             static_cast<long>(SYS_close), static_cast<long>(SYS_close_range)})
        if (number == moving)
            return true;
    return false;
}

std::vector<pid_t> threadsOf(pid_t pid)
{
    std::vector<pid_t> tids;
    std::string path = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                tids.push_back(static_cast<pid_t>(atoi(e->d_name)));
        closedir(d);
    }
    return tids;
}

// The command's status, when a wait for one of its stops found it ended.
bool reaped = false;
int reapedStatus = 0;
pid_t commandPid; // the command, as started

// The process that runs the command's work: vexil runs in a child of the
// process the shell waits for (its supervisor, named vexil-watch); any
// other command is its own.
pid_t runOf(pid_t pid)
{
    std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    char comm[64] = {0};
    if (FILE* f = fopen((task + "/comm").c_str(), "r")) {
        if (!fgets(comm, sizeof comm, f))
            comm[0] = 0;
        fclose(f);
    }
    if (strcmp(comm, "vexil-watch\n") != 0)
        return pid;
    pid_t child = 0;
    if (FILE* f = fopen((task + "/children").c_str(), "r")) {
        if (fscanf(f, "%d", &child) != 1)
            child = 0;
        fclose(f);
    }
    return child > 0 ? child : pid;
}

// Whether the command has ended, its status kept. A thread killed while
// held (its process ending) is a zombie of ours until reaped, and the
// process's end waits for it: reaped here too.
bool commandEnded(pid_t pid, bool wait = false)
{
    int status;
    while (!reaped) {
        pid_t got = waitpid(-1, &status, __WALL | (wait ? 0 : WNOHANG));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (got == pid) {
            reaped = true;
            reapedStatus = status;
        }
    }
    return reaped;
}

// The next change of `which` (-1: any thread of ours), its status in
// `status`, waited for without blocking past `deadline` (0: none): the
// thread's id, or 0 once the deadline came.
pid_t waitUntil(pid_t which, int& status, double deadline)
{
    for (;;) {
        pid_t got = waitpid(which, &status, __WALL | WNOHANG);
        if (got > 0 && got == commandPid && !WIFSTOPPED(status)) {
            reaped = true;
            reapedStatus = status;
        }
        if (got > 0)
            return got;
        if (got == 0) {
            if (deadline > 0 && now() > deadline)
                return 0;
            usleep(100);
        } else if (errno != EINTR) {
            fail("waitpid");
        }
    }
}

// Whether thread `tid` of `pid` has ended or is ending (a zombie).
bool threadEnding(pid_t pid, pid_t tid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat";
    char stat[512] = {0};
    FILE* f = fopen(path.c_str(), "r");
    if (!f)
        return true;
    size_t got = fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    const char* end = strrchr(stat, ')');
    return got == 0 || !end || end[2] == 'Z' || end[2] == 'X';
}

enum Look {
    LISTED,
    NOT_NOW,
    ENDED
};

// Holds every thread of `pid` where it is, and lists the process's open
// descriptors when each thread is held in a system call that moves none (a
// command blocked in a write to the full terminal is one). Held in its own
// code, or in a call that opens, duplicates or closes, a thread may have
// one half-moved: the command is let go unlisted. The hold is ptrace's,
// which the command does not see: a stop by SIGSTOP ends with a SIGCONT,
// whose handler then runs (making system calls of its own) right where the
// stop found the command, so that the next stop could find it in a harmless
// call in the middle of a move. With `mainHeld` the main thread is held
// already, and stays so.
Look lookAtDescriptors(pid_t pid, double deadline, bool mainHeld = false)
{
    enum State {
        ASKED, // seized and asked to stop
        HELD,  // in a ptrace stop
        OVER   // ended, or ending when tried
    };
    std::map<pid_t, State> threads; // every thread tried, and where it is
    if (mainHeld)
        threads[pid] = HELD;
    bool ended = false;
    // Read until no thread is new: one that is held starts no other.
    for (bool added = true; added && !ended;) {
        added = false;
        int asked = 0;
        for (pid_t tid : threadsOf(pid)) {
            if (threads.count(tid))
                continue;
            added = true;
            threads[tid] = OVER;
            if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
                if (errno != ESRCH && !threadEnding(pid, tid))
                    fail("ptrace");
                continue; // ended or ending: nothing runs in it any more
            }
            threads[tid] = ASKED;
            asked++;
            ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
        }
        // Each thread asked stops or ends; one ending is reaped here, as the
        // process's end waits for it. A signal on its way is passed on.
        while (asked > 0 && !ended) {
            int status;
            pid_t got = waitUntil(-1, status, deadline);
            if (got == 0)
                return NOT_NOW;
            if (WIFSTOPPED(status) && status >> 16 != PTRACE_EVENT_STOP) {
                ptrace(PTRACE_CONT, got, nullptr, WSTOPSIG(status));
                continue;
            }
            auto at = threads.find(got);
            if (at != threads.end() && at->second == ASKED)
                asked--;
            if (WIFSTOPPED(status)) {
                threads[got] = HELD;
                continue;
            }
            threads[got] = OVER;
            if (got == pid || reaped)
                ended = true;
        }
    }
    bool harmless = !ended;
    for (auto [tid, state] : threads) {
        long number = state == HELD ? systemCall(pid, tid) : NOT_IN_CALL;
        harmless = harmless && (state == OVER || (number >= 0 && !movesDescriptor(number)));
    }
    if (harmless)
        listDescriptors(pid);
    for (auto [tid, state] : threads)
        if (state == HELD && !(mainHeld && tid == pid))
            ptrace(PTRACE_DETACH, tid, nullptr, nullptr); // fails for one being killed
    return ended ? ENDED : harmless ? LISTED : NOT_NOW;
}

// Whether every thread of `pid` but the main one sits in a wait for a futex,
// a signal or a time, the same in two looks: a worker waiting for work, the
// signal thread, a sanitizer's own thread.
bool othersWait(pid_t pid)
{
    std::vector<std::string> first;
    for (int look = 0; look < 2; look++) {
        size_t i = 0;
        for (pid_t tid : threadsOf(pid)) {
            if (tid == pid)
                continue;
            std::string whole;
            long number = systemCall(pid, tid, &whole);
            if (number == GONE)
                continue;
            if (number != SYS_futex && number != SYS_rt_sigtimedwait && number != SYS_nanosleep
                && number != SYS_clock_nanosleep)
                return false;
            if (look == 0)
                first.push_back(whole);
            else if (i >= first.size() || first[i] != whole)
                return false;
            i++;
        }
        if (look == 0)
            usleep(20000);
    }
    return true;
}

// Steps the command's main thread from one system call to the next
// (ptrace) and holds it as it begins its `count`-th reading of a directory
// (getdents64), a signal on its way passed on; not `first`, from where it
// was held last. A command that forks is followed into its child, which
// `pid` then names. False when it ended first, or the deadline came.
// With --at-read-of, the directory whose readings alone are counted.
bool countOnlyIn;
struct stat countedDir;

// Whether descriptor `fd` of process `pid` is open on the counted directory.
bool readsCounted(pid_t pid, unsigned long long fd)
{
    if (!countOnlyIn)
        return true;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/fd/%llu", static_cast<int>(pid), fd);
    struct stat st;
    return stat(path, &st) == 0 && st.st_dev == countedDir.st_dev && st.st_ino == countedDir.st_ino;
}

bool holdAtRead(pid_t& pid, int count, double deadline, bool first = true)
{
    if (first) {
        // Seized before it could start (see the fork below).
        ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
    } else {
        ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
    }
    for (int reads = 0;;) {
        int status;
        if (waitUntil(pid, status, deadline) == 0)
            return false;
        if (!WIFSTOPPED(status)) {
            if (pid == commandPid) {
                reaped = true;
                reapedStatus = status;
            }
            return false;
        }
        int sig = 0;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_FORK << 8))) {
            // Followed into the child, which starts held; the parent let go.
            unsigned long child = 0;
            ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &child);
            int childStatus;
            if (child == 0 || waitUntil(static_cast<pid_t>(child), childStatus, deadline) == 0)
                return false;
            ptrace(PTRACE_DETACH, pid, nullptr, 0);
            pid = static_cast<pid_t>(child);
            ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD);
            ptrace(PTRACE_SYSCALL, pid, nullptr, 0);
            continue;
        }
        if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info call = {};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0
                && call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_getdents64
                && readsCounted(pid, call.entry.args[0]) && ++reads == count)
                return true;
        } else if (status >> 16 == 0) {
            sig = WSTOPSIG(status);
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, sig);
    }
}

bool sameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

struct Options {
    const char* outPath = nullptr;
    const char* stdoutPath = nullptr;
    const char* waitText = nullptr;
    const char* keys = nullptr;
    const char* markPath = nullptr;
    const char* afterPath = nullptr;
    const char* runCommand = nullptr;
    std::vector<int> closeFds;
    double timeout = 0;
    int signalNumber = 0;
    int atRead = 0;
    bool terminalStdio = false;
    bool noTerminal = false;
    bool report = false;
    bool fds = false;
    bool raw = false;
    bool stuck = false;
    bool hangup = false;
};

// Reads the options; returns the index of the command, or 0 on a fault.
int parse(int argc, char** argv, Options& o)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        bool* flag = a == "--terminal-stdio" ? &o.terminalStdio
            : a == "--no-terminal"           ? &o.noTerminal
            : a == "--report"                ? &o.report
            : a == "--fds"                   ? &o.fds
            : a == "--raw"                   ? &o.raw
            : a == "--stuck"                 ? &o.stuck
            : a == "--hangup"                ? &o.hangup
                                             : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "ptyrun: %s needs a value\n", argv[i]);
            return 0;
        }
        const char* value = argv[++i];
        if (a == "--out")
            o.outPath = value;
        else if (a == "--stdout")
            o.stdoutPath = value;
        else if (a == "--wait")
            o.waitText = value;
        else if (a == "--signal")
            o.signalNumber = atoi(value);
        else if (a == "--close")
            o.closeFds.push_back(atoi(value));
        else if (a == "--keys")
            o.keys = value;
        else if (a == "--mark")
            o.markPath = value;
        else if (a == "--after")
            o.afterPath = value;
        else if (a == "--run")
            o.runCommand = value;
        else if (a == "--at-read")
            o.atRead = atoi(value);
        else if (a == "--at-read-of") {
            if (stat(value, &countedDir) != 0) {
                fprintf(stderr, "ptyrun: %s: %s\n", value, strerror(errno));
                return 0;
            }
            countOnlyIn = true;
            o.atRead = 1;
        } else if (a == "--timeout")
            o.timeout = atof(value);
        else {
            fprintf(stderr, "ptyrun: unknown option %s\n", a.c_str());
            return 0;
        }
    }
    if (i >= argc) {
        fprintf(stderr, "usage: ptyrun [OPTION]... [--] COMMAND [ARG...]\n");
        return 0;
    }
    return i;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    int command = parse(argc, argv, o);
    if (command == 0)
        return 3;

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        fail("pseudo-terminal");
    const char* slaveName = ptsname(master);
    winsize size = {24, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    // Held open here so that reading never ends early while the command has
    // the terminal not open (before its own open of /dev/tty), and so that
    // the terminal's modes can be read after the command has gone.
    int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
        fail("open terminal");
    termios before;
    if (tcgetattr(slave, &before) != 0)
        fail("tcgetattr");
    int keep = -1;
    if (o.outPath && (keep = open(o.outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) < 0)
        fail(o.outPath);

    // The command's end comes as a signal read from a descriptor, so that the
    // loop below sleeps in poll until output or the end arrives.
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    int exited = signalfd(-1, &childSignal, SFD_CLOEXEC | SFD_NONBLOCK);
    if (exited < 0)
        fail("signalfd");

    // Held to be read at its start, the command waits until it is traced:
    // else it could fork (vexil splits its run first thing) before ptrace
    // follows its forks, and the run would go unseen.
    int traced[2] = {-1, -1};
    if (o.atRead > 0 && pipe2(traced, O_CLOEXEC) != 0)
        fail("pipe");
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    commandPid = pid;
    if (pid == 0 && traced[0] >= 0) {
        char go;
        close(traced[1]);
        if (read(traced[0], &go, 1) != 1)
            _exit(126);
        close(traced[0]);
    }
    if (pid > 0 && traced[0] >= 0) {
        close(traced[0]);
        if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK) != 0)
            fail("ptrace");
        if (write(traced[1], "", 1) != 1)
            fail("start the command");
        close(traced[1]);
    }
    if (pid == 0) {
        sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
        signal(SIGPIPE, SIG_DFL);
        // A new session, whose first terminal opened becomes its controlling
        // terminal.
        setsid();
        int tty = open(slaveName, O_RDWR | (o.noTerminal ? O_NOCTTY : 0));
        if (tty < 0)
            _exit(126);
        if (!o.noTerminal)
            ioctl(tty, TIOCSCTTY, 0);
        if (o.terminalStdio) {
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(tty, 2);
        }
        if (tty > 2)
            close(tty);
        if (o.stdoutPath) {
            int out = open(o.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0)
                _exit(126);
            dup2(out, 1);
            close(out);
        }
        for (int fd : o.closeFds)
            close(fd);
        execvp(argv[command], argv + command);
        _exit(127);
    }

    std::string seen; // kept only while waiting for the text
    bool waited = o.waitText == nullptr;
    double deadline = o.timeout > 0 ? now() + o.timeout : 0;
    double actedAt = 0;
    static char buffer[65536];
    auto act = [&] {
        actedAt = now();
        if (o.signalNumber)
            kill(pid, o.signalNumber);
        if (o.keys && write(master, o.keys, strlen(o.keys)) < 0)
            fail("type");
        if (o.hangup) {
            close(master);
            close(slave);
            master = slave = -1;
        }
        if (o.markPath) {
            int mark = open(o.markPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (mark >= 0)
                close(mark);
        }
        if (o.runCommand) {
            while (o.atRead > 0 && !othersWait(pid) && (deadline == 0 || now() < deadline))
                usleep(10000);
            if (system(o.runCommand) != 0)
                fprintf(stderr, "ptyrun: %s failed\n", o.runCommand);
        }
    };
    if (o.atRead > 0) {
        // Held there, with the other threads in calls that move no
        // descriptor when they are listed: else on to the next reading.
        pid_t run = pid;
        bool held = holdAtRead(run, o.atRead, deadline);
        while (held && o.fds && lookAtDescriptors(run, deadline, true) != LISTED)
            held = holdAtRead(run, 1, deadline, false);
        waited = true;
        if (held) {
            act();
            ptrace(PTRACE_DETACH, run, nullptr, nullptr); // fails once killed
        } else {
            printf("not held at its reading %d of a directory\n", o.atRead);
        }
    }
    for (;;) {
        // While waiting on a change without an event (the terminal's modes, a
        // held system call) the state is looked at every 20 ms.
        int wait = !waited ? 20 : -1;
        if (deadline > 0) {
            int left = static_cast<int>((deadline - now()) * 1000) + 1;
            wait = wait < 0 || left < wait ? (left > 0 ? left : 0) : wait;
        }
        pollfd p[2] = {{master, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(p, 2, wait) < 0 && errno != EINTR)
            fail("poll");
        if (p[0].revents & POLLIN) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                if (keep >= 0 && write(keep, buffer, static_cast<size_t>(n)) != n)
                    keep = -1;
                if (!waited)
                    seen.append(buffer, static_cast<size_t>(n));
            }
        }
        if (p[1].revents & POLLIN) {
            signalfd_siginfo info;
            while (read(exited, &info, sizeof info) == sizeof info) {
            }
            // Reaped as it ends; a stop is no end.
            if (commandEnded(pid))
                break;
        }
        if (!waited) {
            termios current;
            tcgetattr(slave, &current);
            if (seen.find(o.waitText) != std::string::npos && !(o.raw && (current.c_lflag & ICANON))
                && (!o.afterPath || access(o.afterPath, F_OK) == 0)
                && (!o.stuck || heldInSystemCall(runOf(pid)))) {
                waited = true;
                if (o.fds) {
                    // Not read from now on, the terminal fills and the command
                    // blocks in a write. One that never fills it is looked at
                    // wherever it is, once a millisecond, until it is held in
                    // a system call that moves no descriptor.
                    Look look = NOT_NOW;
                    while (look == NOT_NOW && !(deadline > 0 && now() > deadline)
                           && !commandEnded(pid)) {
                        look = lookAtDescriptors(runOf(pid), deadline);
                        if (look == NOT_NOW)
                            usleep(1000);
                    }
                    if (look != LISTED) {
                        printf("ended before its descriptors were listed\n");
                        if (commandEnded(pid))
                            break;
                        continue;
                    }
                }
                act();
            }
        }
        if (deadline > 0 && now() > deadline) {
            kill(pid, SIGKILL);
            commandEnded(pid, true);
            printf("timeout%s\n", waited ? "" : " waiting for the text");
            return 3;
        }
    }
    // The command is gone: take what it left on the terminal.
    if (master >= 0) {
        fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;)
            if (keep >= 0 && write(keep, buffer, static_cast<size_t>(n)) != n)
                keep = -1;
    }
    commandEnded(pid, true);
    int status = reapedStatus;
    if (!o.report)
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

    if (!waited)
        printf("ended before the text and the input mode showed\n");
    if (WIFEXITED(status))
        printf("status exit %d\n", WEXITSTATUS(status));
    else
        printf("status signal %d\n", WTERMSIG(status));
    if (waited && actedAt > 0)
        printf("elapsed %.3f\n", now() - actedAt);
    if (slave < 0) {
        printf("modes gone\n");
        return 0;
    }
    termios after;
    tcgetattr(slave, &after);
    if (sameModes(before, after)) {
        printf("modes restored\n");
    } else {
        printf("modes changed: lflag %#o -> %#o, iflag %#o -> %#o, VMIN %d -> %d\n",
               (unsigned)before.c_lflag, (unsigned)after.c_lflag, (unsigned)before.c_iflag,
               (unsigned)after.c_iflag, before.c_cc[VMIN], after.c_cc[VMIN]);
    }
    return 0;
}
