// Starts a program with chosen descriptors in a session of its own, reads
// what it writes without blocking on either stream, and reports how it ended.
#include "run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <system_error>

namespace vt {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// The monotonic clock does not jump when the system time is set, so deadlines hold. The value
// means something only when compared with another from here.
long nowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Opens what stands behind one of the child's descriptors 0..2. `parentEnd`
// gets the test's read end of a captured pipe.
int source(const Stream& s, int target, int pipeSize, int& parentEnd, bool& owned)
{
    // `owned` tells start whether to close the descriptor after the fork: true for one opened
    // here, false for one lent by the caller or for none at all.
    owned = true;
    switch (s.kind) {
    case Io::Capture: {
        if (target == 0)
            break; // nothing to capture on input: /dev/null
        int p[2];
        // Close-on-exec keeps both ends out of other programs the test process may start. The
        // child still gets its stream, because dup2 makes a copy without the flag.
        if (pipe2(p, O_CLOEXEC) != 0)
            fail("pipe2");
        // A smaller pipe fills sooner, so a child that is not being read blocks after less output.
        // The kernel may round the size up.
        if (pipeSize > 0 && fcntl(p[0], F_SETPIPE_SZ, pipeSize) < 0)
            fail("F_SETPIPE_SZ");
        parentEnd = p[0];
        return p[1];
    }
    case Io::Null:
        break;
    case Io::Full: {
        // Each write to this device fails with ENOSPC, which gives the child a full disk on that
        // stream.
        int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            fail("open /dev/full");
        return fd;
    }
    case Io::Closed:
        owned = false;
        return -1;
    case Io::File: {
        int fd = target == 0 ? open(s.path.c_str(), O_RDONLY | O_CLOEXEC)
                             : open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("open " + s.path);
        return fd;
    }
    case Io::Fd:
        owned = false;
        return s.fd;
    }
    // Opened for both directions, so the same descriptor serves as input or output.
    int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("open /dev/null");
    return fd;
}

// Waits up to `waitMs` for output or the deadline and reads what came.
// False once the deadline has passed.
bool pump(Child& c, long waitMs)
{
    struct pollfd pf[2];
    int n = 0;
    int* fds[2] = {&c.outFd, &c.errFd};
    std::string* bufs[2] = {&c.result.out, &c.result.err};
    // Closed streams get no slot in `pf`, so `which` maps a slot back to its stream. If only errFd
    // is open, it sits in slot 0 with which[0] = 1, and its bytes go to the second buffer.
    int which[2];
    for (int i = 0; i < 2; ++i) {
        if (*fds[i] >= 0) {
            pf[n].fd = *fds[i];
            pf[n].events = POLLIN;
            pf[n].revents = 0;
            which[n++] = i;
        }
    }
    long left = c.deadlineMs - nowMs();
    if (left <= 0)
        return false;
    // A negative waitMs means that only the deadline limits the wait; 0 takes what is there and
    // returns at once.
    if (waitMs >= 0 && waitMs < left)
        left = waitMs;
    // With no stream open this is a plain sleep. A timeout or an interrupted poll still returns
    // true, and the next call finds out whether the deadline has passed.
    int r = poll(pf, n, static_cast<int>(left));
    if (r < 0 && errno != EINTR)
        fail("poll");
    for (int k = 0; k < n && r > 0; ++k) {
        if (!(pf[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[65536];
        // One read per ready stream cannot block, since poll has just reported it. After a
        // hang-up, data still in the pipe comes first and the read of 0 follows later.
        ssize_t got = read(pf[k].fd, buf, sizeof buf);
        if (got > 0) {
            bufs[which[k]]->append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // End of file or a real error closes the stream, and -1 marks it as ended for the
            // loops below. EINTR and EAGAIN leave it open for another try.
            close(*fds[which[k]]);
            *fds[which[k]] = -1;
        }
    }
    return true;
}

void watchdog(Child& c)
{
    // The pid test matters because finish stores -1, and kill with -1 would signal every process
    // it may reach. The flag makes sure the kill is sent once.
    if (c.pid > 0 && !c.result.timedOut) {
        kill(c.pid, SIGKILL);
        c.result.timedOut = true;
    }
}

} // namespace

Child start(const RunSpec& spec)
{
    std::vector<std::string> argvS {spec.program};
    argvS.insert(argvS.end(), spec.args.begin(), spec.args.end());
    // An added variable takes the place of a default of the same name.
    std::vector<std::string> envS;
    for (const char* d : {"TZ=UTC", "LC_ALL=C", "PATH=/usr/bin:/bin"}) {
        // The name keeps its '=', so "TZ=" is replaced by "TZ=CET" but not by "TZDIR=/x".
        std::string name(d, strchr(d, '=') + 1);
        bool replaced = false;
        for (const std::string& e : spec.env)
            replaced = replaced || e.compare(0, name.size(), name) == 0;
        if (!replaced)
            envS.push_back(d);
    }
    envS.insert(envS.end(), spec.env.begin(), spec.env.end());
    // These pointers lead into argvS and envS, so they are taken only once both are complete; a
    // later push_back could move the strings. Building them before the fork also spares the child
    // any allocation.
    std::vector<char*> argv, envp;
    for (std::string& s : argvS)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : envS)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    Child c;
    int parentEnds[3] = {-1, -1, -1};
    int src[3];
    bool owned[3];
    const Stream* streams[3] = {&spec.in, &spec.out, &spec.err};
    for (int i = 0; i < 3; ++i)
        src[i] = source(*streams[i], i, spec.pipeSize, parentEnds[i], owned[i]);
    c.outFd = parentEnds[1];
    c.errFd = parentEnds[2];
    // One deadline covers the child's whole run, including the time the test spends between calls.
    c.deadlineMs = nowMs() + spec.timeoutSeconds * 1000L;

    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        // Ignored signals and the signal mask survive exec, so both are reset or the program would
        // inherit the test runner's. The calls for SIGKILL and SIGSTOP fail, which does not
        // matter.
        for (int s = 1; s < NSIG; ++s)
            sigaction(s, &sa, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        setsid(); // no controlling terminal: the console is standard error
        // Sources first move to 10 or above, so that filling 0..2 cannot destroy one still needed.
        // If err lends descriptor 1 while out is captured, a direct dup2 of the pipe onto 1 would
        // leave err pointing at the pipe.
        int tmp[3];
        for (int i = 0; i < 3; ++i)
            tmp[i] = src[i] >= 0 ? fcntl(src[i], F_DUPFD, 10) : -1;
        for (int i = 0; i < 3; ++i) {
            if (tmp[i] >= 0)
                dup2(tmp[i], i);
            else
                close(i);
        }
        // The copies made at 10 and above carry no close-on-exec flag and would otherwise reach
        // the program.
        close_range(3, ~0u, 0);
        if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0)
            _exit(126);
        // Comes after the copies, since F_DUPFD fails when its starting number is not below the
        // limit.
        if (spec.maxFds > 0) {
            struct rlimit rl = {static_cast<rlim_t>(spec.maxFds), static_cast<rlim_t>(spec.maxFds)};
            if (setrlimit(RLIMIT_NOFILE, &rl) != 0)
                _exit(125);
        }
        // execve does not search PATH, and the directory has already changed, so a relative
        // program path counts from `cwd`. The codes 125 to 127 reach the test as ordinary exit
        // codes.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    c.pid = pid;
    // The parent must drop its write ends, or a captured pipe would never report end of file and
    // finish would wait for the deadline.
    for (int i = 0; i < 3; ++i)
        if (owned[i] && src[i] >= 0)
            close(src[i]);
    return c;
}

bool readAtLeast(Child& c, size_t bytes, bool fromErr)
{
    // `buf` and `fd` are references, so the loop sees what pump changes. The count covers
    // everything received since the start, and pump reads the other stream too, so the child does
    // not block on that one.
    const std::string& buf = fromErr ? c.result.err : c.result.out;
    const int& fd = fromErr ? c.errFd : c.outFd;
    while (buf.size() < bytes) {
        if (fd < 0)
            return false;
        if (!pump(c, -1)) {
            watchdog(c);
            return false;
        }
    }
    return true;
}

bool readUntil(Child& c, const std::string& needle, bool fromErr)
{
    const std::string& buf = fromErr ? c.result.err : c.result.out;
    const int& fd = fromErr ? c.errFd : c.outFd;
    // Searching the whole buffer finds a needle split between two reads, and one that arrived
    // before this call.
    while (buf.find(needle) == std::string::npos) {
        if (fd < 0)
            return false;
        if (!pump(c, -1)) {
            watchdog(c);
            return false;
        }
    }
    return true;
}

void drain(Child& c)
{
    size_t before;
    do {
        before = c.result.out.size() + c.result.err.size();
        if (c.outFd < 0 && c.errFd < 0)
            return;
        // The result can be ignored: past the deadline nothing is added, so the sizes match and
        // the loop ends.
        pump(c, 0);
    } while (c.result.out.size() + c.result.err.size() != before);
}

bool stopChild(Child& c)
{
    if (kill(c.pid, SIGSTOP) != 0)
        return false;
    int st = 0;
    // WUNTRACED makes waitpid report the stop, so on true the child is really halted. Nothing here
    // resumes it; without a SIGCONT from the test, finish waits until the deadline.
    while (waitpid(c.pid, &st, WUNTRACED) < 0) {
        if (errno != EINTR)
            return false;
    }
    if (WIFSTOPPED(st))
        return true;
    // It ended before the stop: keep its status for finish.
    c.result.exited = WIFEXITED(st);
    c.result.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    c.result.signal = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    // finish returns on this flag before its own waitpid, which would fail for a child already
    // collected.
    c.reaped = true;
    return false;
}

RunResult finish(Child& c)
{
    // Both captured streams to their end first.
    while (c.outFd >= 0 || c.errFd >= 0) {
        if (pump(c, -1))
            continue;
        if (c.result.timedOut) { // killed and still open: give up on them
            if (c.outFd >= 0)
                close(c.outFd);
            if (c.errFd >= 0)
                close(c.errFd);
            c.outFd = c.errFd = -1;
            break;
        }
        // The first missed deadline kills the child and allows five more seconds to read what is
        // left in the pipes. A second miss means something else still holds them open, such as a
        // grandchild.
        watchdog(c);
        c.deadlineMs = nowMs() + 5000;
    }
    // Then the end of the child, seen as a readable pidfd so that a child
    // whose streams are not captured is waited for under the same watchdog.
    if (c.reaped)
        return c.result;
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, c.pid, 0));
    if (pidfd >= 0) {
        long left = c.deadlineMs - nowMs();
        struct pollfd pf = {pidfd, POLLIN, 0};
        // The pidfd becomes readable when the child ends, so a poll result of 0 means that time
        // ran out.
        if (left <= 0 || poll(&pf, 1, static_cast<int>(left)) == 0)
            watchdog(c);
        close(pidfd);
    }
    int st = 0;
    while (waitpid(c.pid, &st, 0) < 0) {
        if (errno != EINTR)
            fail("waitpid");
    }
    c.pid = -1;
    if (WIFEXITED(st)) {
        c.result.exited = true;
        c.result.code = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
        c.result.signal = WTERMSIG(st);
    }
    return c.result;
}

RunResult run(const RunSpec& spec)
{
    Child c = start(spec);
    return finish(c);
}

std::string describe(const Ending& e)
{
    // Tested first because a child killed by the watchdog also carries a signal, which would hide
    // the reason.
    if (e.timedOut)
        return "killed by the watchdog";
    if (e.exited)
        return "exit " + std::to_string(e.code);
    if (e.signal == 0)
        return "not ended";
    return "signal " + std::to_string(e.signal);
}

std::string visible(std::string_view bytes)
{
    std::string s;
    // The unsigned type keeps a byte such as 0xE9 positive, so it prints as \xE9. A backslash is
    // doubled so that it cannot be mistaken for the start of an escape.
    for (unsigned char ch : bytes) {
        if (ch == '\\') {
            s += "\\\\";
        } else if (ch == '\n') {
            s += "\\n\n"; // keep lines apart in the message
        } else if (ch < 0x20 || ch >= 0x7F) {
            char b[8];
            snprintf(b, sizeof b, "\\x%02X", ch);
            s += b;
        } else {
            s += static_cast<char>(ch);
        }
    }
    return s;
}

} // namespace vt
