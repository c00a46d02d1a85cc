// The pseudo-terminal harness: starts a program on a new terminal, types
// into it, draws what it writes with libvterm and reads the terminal's state.
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <vterm.h>
}

namespace term {

namespace {

// Turns the current errno into the message, so it has to be called straight after the failed call,
// before anything else can overwrite errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

// Appends one code point as one to four bytes. U+00E9 takes the second branch: 0xC0 | 3 gives C3
// and 0x80 | 0x29 gives A9. U+2500 takes the third and becomes E2 94 80.
void appendUtf8(std::string& s, uint32_t c)
{
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// One cell's text; a blank for an empty cell, nothing for the right half of
// a double-width character.
void appendCell(std::string& s, const VTermScreenCell& cell)
{
    if (cell.chars[0] == static_cast<uint32_t>(-1))
        return;
    // An empty cell still takes a column, so it has to add a blank, or the text to its right would
    // shift left.
    if (cell.chars[0] == 0) {
        s += ' ';
        return;
    }
    // A cell holds a base character and the combining ones after it; a zero ends the list early.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i]; i++)
        appendUtf8(s, cell.chars[i]);
}

// Makes rows comparable without regard to the terminal's width. Blanks the program wrote at the
// end of a row are lost the same way as cells it never touched.
std::string trimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Writes all n bytes or throws. A short write moves the pointer on: 4 of 10 bytes taken leaves 6
// for the next round. There is no deadline here, so it keeps waiting for as long as the descriptor
// takes nothing.
void writeAll(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        // The master does not block, so a full input queue shows up as EAGAIN. The poll waits for
        // room up to a second at a time instead of spinning.
        if (w < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 1000);
            continue;
        }
        if (w < 0)
            fail("write to the terminal");
        bytes += w;
        n -= static_cast<size_t>(w);
    }
}

// Splits a wait status into exit code or signal. A status that is neither, such as the -1 that
// readEvents() passes on, leaves the Ending as it was constructed.
Ending endingOf(int status)
{
    Ending e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Reports from the shell stand-in to the harness: a letter and a number.
struct Event {
    char kind; // 'P' the job's pid, 'S' stopped, 'C' continued, 'X' ended
    int value; // pid, or wait status
};

// The record is far below the size up to which pipe writes are atomic, so the reader gets whole
// events and never a part of one.
void sendEvent(int fd, char kind, int value)
{
    Event e = {kind, value};
    (void)!write(fd, &e, sizeof e);
}

} // namespace

// libvterm calls plain C functions, so each callback gets its Terminal back from the user pointer
// registered in the constructor. They run inside feed(), while bytes are being interpreted.
struct TerminalCallbacks {
    // Keeps a line that leaves the top of the screen, so text that screen() can no longer show
    // stays available in scrolled_, oldest first.
    static int pushLine(int cols, const VTermScreenCell* cells, void* user)
    {
        auto* t = static_cast<Terminal*>(user);
        std::string s;
        for (int c = 0; c < cols; c++)
            appendCell(s, cells[c]);
        t->scrolled_.push_back(trimRight(s));
        return 1;
    }
    static int termProp(VTermProp prop, VTermValue*, void* user)
    {
        // Both properties raise one counter, so a sequence that sets title and icon name together
        // counts more than once.
        if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME)
            static_cast<Terminal*>(user)->titleChanges_++;
        return 1;
    }
    static int bell(void* user)
    {
        static_cast<Terminal*>(user)->bells_++;
        return 1;
    }
    // What the emulated terminal answers (to a status query, say) goes back
    // to the program as typed input, as a real terminal's answer does.
    static void output(const char* bytes, size_t n, void* user)
    {
        writeAll(static_cast<Terminal*>(user)->master_, bytes, n);
    }
};

// Uses the monotonic clock, so a change of the system's time cannot shorten or stretch a deadline.
long long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// The whole time goes into the nanosecond field, which must stay below one second, so ms has to be
// between 0 and 999.
void napMs(int ms)
{
    timespec t = {0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Opens both sides of the terminal and keeps them open for the object's whole life. libvterm is
// given the address of this object, so the object must not move afterwards.
Terminal::Terminal(int rows, int cols)
{
    // O_NONBLOCK lets readMaster() stop when nothing is left, and O_NOCTTY keeps the terminal from
    // becoming the harness's own controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        fail("posix_openpt");
    slaveName_ = ptsname(master_);
    // Holding this side open keeps the modes and unread input within reach after the program has
    // ended, and keeps the master from reporting a hang-up at that moment.
    slave_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        fail("open " + slaveName_);
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // The size is set before any program starts, so its first size query already gives the right
    // answer.
    ioctl(master_, TIOCSWINSZ, &size);

    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, TerminalCallbacks::output, this);
    vts_ = vterm_obtain_screen(vt_);
    // The table is shared by all terminals; the user pointer passed with it tells them apart.
    static const VTermScreenCallbacks callbacks = {
        nullptr,
        nullptr,
        nullptr,
        TerminalCallbacks::termProp,
        TerminalCallbacks::bell,
        nullptr,
        TerminalCallbacks::pushLine,
        nullptr,
    };
    vterm_screen_set_callbacks(vts_, &callbacks, this);
    // As xterm and tmux: a full-screen program (a pager) draws on a screen
    // of its own, and the one before it comes back when it quits.
    vterm_screen_enable_altscreen(vts_, 1);
    vterm_screen_reset(vts_, 1);
}

Terminal::~Terminal()
{
    if (leader_ > 0 && !ended_) {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        kill(leader_, SIGKILL);
    }
    // Collects the child so that no zombie stays behind. If pollOnce() has reaped it already, the
    // call fails at once.
    if (leader_ > 0)
        waitpid(leader_, nullptr, 0);
    for (int fd : {master_, slave_, pipe_, pidfd_, events_, control_})
        if (fd >= 0)
            close(fd);
    if (vt_)
        vterm_free(vt_);
}

// Each waiting method takes this once at its start and then counts down to a fixed instant, so
// output that trickles in does not prolong the wait.
long long Terminal::deadline() const
{
    return nowMs() + deadlineSeconds * 1000LL;
}

void Terminal::start(const Spawn& spawn)
{
    if (leader_ > 0)
        throw std::logic_error("one program per terminal");
    int outFd = -1;
    if (spawn.out == Out::Pipe) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            fail("pipe");
        if (spawn.pipeSize > 0)
            fcntl(p[0], F_SETPIPE_SZ, spawn.pipeSize);
        pipe_ = p[0];
        outFd = p[1];
        // The two ends of a pipe have separate file status flags, so only the harness's reading is
        // non-blocking; the program's writes still block when the pipe is full.
        fcntl(pipe_, F_SETFL, O_NONBLOCK);
    } else if (spawn.out == Out::Socket) {
        int p[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0)
            fail("socketpair");
        if (spawn.pipeSize > 0)
            setsockopt(p[1], SOL_SOCKET, SO_SNDBUF, &spawn.pipeSize, sizeof spawn.pipeSize);
        pipe_ = p[0];
        outFd = p[1];
        fcntl(pipe_, F_SETFL, O_NONBLOCK);
    } else if (spawn.out == Out::File) {
        outFd = open(spawn.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } else if (spawn.out == Out::DevFull) {
        outFd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    if (spawn.out != Out::Terminal && outFd < 0)
        fail("standard output");
    int events[2] = {-1, -1}, control[2] = {-1, -1};
    if (spawn.jobControl && (pipe2(events, O_CLOEXEC) != 0 || pipe2(control, O_CLOEXEC) != 0))
        fail("pipe");

    // The argument arrays point into the strings of spawn and are built before the fork, so the
    // child has nothing to allocate for them.
    std::vector<char*> argv, envp, readerArgv;
    for (const std::string& a : spawn.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& a : spawn.pipeReader)
        readerArgv.push_back(const_cast<char*>(a.c_str()));
    readerArgv.push_back(nullptr);
    bool readerRuns = spawn.out == Out::Pipe && !spawn.pipeReader.empty() && !spawn.jobControl;
    for (const std::string& e : spawn.env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Runs in the program's process: its descriptors and signals as a shell
    // leaves them, then the program.
    auto becomeProgram = [&]() {
        // A program that dies from a signal, as some tests may want, leaves no core file.
        rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; s++)
            ::signal(s, SIG_DFL);
        // The pipe's reader: its input the pipe (blocking, as a shell makes
        // it), its output the terminal.
        if (readerRuns && fork() == 0) {
            // The reader shares the file description of pipe_, so this clears the O_NONBLOCK set
            // above for every holder of it. The harness closes its copy after the fork.
            fcntl(pipe_, F_SETFL, 0);
            dup2(pipe_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            execve(readerArgv[0], readerArgv.data(), envp.data());
            _exit(127);
        }
        // Descriptors made by dup2 do not carry close-on-exec, so the program starts with 0, 1 and
        // 2 while the originals vanish at execve.
        dup2(slave_, 0);
        dup2(outFd >= 0 ? outFd : slave_, 1);
        dup2(slave_, 2);
        if (!spawn.cwd.empty() && chdir(spawn.cwd.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    };

    leader_ = fork();
    if (leader_ < 0)
        fail("fork");
    if (leader_ == 0) {
        // Only a session leader without a controlling terminal can take one, so setsid has to come
        // before TIOCSCTTY.
        setsid();
        if (ioctl(slave_, TIOCSCTTY, 0) != 0)
            _exit(125);
        if (!spawn.jobControl)
            becomeProgram();
        // The shell stand-in: runs the program as a job in its own process
        // group, gives it the terminal, and reports what becomes of it.
        ::signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            if (!spawn.background)
                tcsetpgrp(slave_, getpid());
            becomeProgram();
        }
        // Only the program writes to the pipe and the terminal's far side
        // is the harness's: a closed pipe must fail the program's write.
        for (int fd : {master_, pipe_, outFd, events[0], control[1]})
            if (fd >= 0)
                close(fd);
        setpgid(job, job);
        if (!spawn.background)
            tcsetpgrp(slave_, job);
        sendEvent(events[1], 'P', job);
        // Commands from the harness: 'F' as `fg` (the terminal given to
        // the job, which is continued if stopped), 'B' as `bg` (a stopped
        // job continued, the terminal kept).
        bool jobStopped = false;
        // The terminal is handed over before SIGCONT, so that the job wakes up in the foreground
        // and is not stopped again on its first read. SIGCONT goes to the whole group.
        auto obey = [&](char command) {
            if (command == 'F')
                tcsetpgrp(slave_, job);
            if (jobStopped)
                kill(-job, SIGCONT);
            jobStopped = false;
        };
        for (;;) {
            int status;
            pid_t got = waitpid(job, &status, WUNTRACED | WCONTINUED | (jobStopped ? 0 : WNOHANG));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                _exit(124);
            }
            if (got == 0) {
                // Running: a command may come meanwhile (`fg` of a job
                // running in the background).
                pollfd p = {control[0], POLLIN, 0};
                char command;
                // The 5 ms wait paces the loop, so a stop or an end is noticed within about that
                // time while a command is taken at once.
                if (poll(&p, 1, 5) > 0 && read(control[0], &command, 1) == 1)
                    obey(command);
                continue;
            }
            if (WIFSTOPPED(status)) {
                tcsetpgrp(slave_, getpgrp());
                sendEvent(events[1], 'S', status);
                jobStopped = true;
                char command;
                // Blocks until the harness decides what to do with the stopped job. The end of the
                // pipe means the harness has gone.
                if (read(control[0], &command, 1) != 1)
                    _exit(123);
                obey(command);
            } else if (WIFCONTINUED(status)) {
                sendEvent(events[1], 'C', 0);
            } else {
                sendEvent(events[1], 'X', status);
                _exit(0);
            }
        }
    }
    // The harness must not keep a writing end, or the pipe would never reach its end after the
    // program is gone.
    if (outFd >= 0)
        close(outFd);
    // With a reader at work the harness gives up its reading end, so the program's write fails
    // once that reader quits. At -1 the pipe is skipped by pollOnce() and drainPipe().
    if (readerRuns) {
        close(pipe_);
        pipe_ = -1;
    }
    // A pidfd becomes readable when the process ends, so pollOnce() can wait for the end and for
    // output in one poll.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, leader_, 0));
    if (pidfd_ < 0)
        fail("pidfd_open");
    if (spawn.jobControl) {
        close(events[1]);
        close(control[0]);
        events_ = events[0];
        control_ = control[1];
        Event e;
        // This read still blocks, which guarantees that pid_ is known when start() returns. Only
        // afterwards is events_ made non-blocking for readEvents().
        if (read(events_, &e, sizeof e) != sizeof e || e.kind != 'P')
            fail("job start");
        pid_ = e.value;
        fcntl(events_, F_SETFL, O_NONBLOCK);
    } else {
        pid_ = leader_;
    }
}

void Terminal::type(std::string_view keys)
{
    writeAll(master_, keys.data(), keys.size());
}

// Looks at the program's side of the terminal without reading from it. In canonical mode the input
// counts as arrived only when a whole line is there.
bool Terminal::inputArrived()
{
    pollfd p = {slave_, POLLIN, 0};
    int left = deadlineSeconds * 1000;
    return poll(&p, 1, left) == 1 && (p.revents & POLLIN);
}

// The raw log and the emulated screen get the same bytes in the same order, so a test may check
// either. The `from` offsets of the waiting methods are positions in output_.
void Terminal::feed(const char* bytes, size_t n)
{
    output_.append(bytes, n);
    vterm_input_write(vt_, bytes, n);
}

// Reads what the master holds now; true if anything came.
bool Terminal::readMaster()
{
    bool any = false;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            feed(buffer, static_cast<size_t>(n));
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return any;
    }
}

// Takes at most `most` bytes, which lets readSlowlyUntil() play a slow reader. An empty pipe, its
// end and an error all just return.
void Terminal::drainPipe(size_t most)
{
    if (pipe_ < 0)
        return;
    char buffer[65536];
    while (most > 0) {
        ssize_t n = read(pipe_, buffer, std::min(sizeof buffer, most));
        if (n > 0) {
            piped_.append(buffer, static_cast<size_t>(n));
            most -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

void Terminal::reap(int status)
{
    ended_ = true;
    ending_ = endingOf(status);
}

// Takes the stand-in's reports that are there now (events_ does not block).
void Terminal::readEvents()
{
    Event e;
    ssize_t n;
    // The loop ends with n at -1 when no report is waiting and at 0 when the writing end is
    // closed. Only the latter counts as an end.
    while ((n = read(events_, &e, sizeof e)) == sizeof e) {
        if (e.kind == 'S')
            stopped_ = true;
        if (e.kind == 'C')
            stopped_ = false;
        if (e.kind == 'X') {
            reap(e.value);
            return;
        }
    }
    // The stand-in went away without a report.
    if (n == 0 && !ended_)
        reap(-1);
}

// Waits up to `timeoutMs` for output, the pipe (when it is drained) or the
// program's end, and handles what came. True if anything did.
bool Terminal::pollOnce(int timeoutMs)
{
    // poll ignores entries whose descriptor is -1, so the slots for the pipe and the end stay in
    // place and are filled only when wanted.
    pollfd p[3] = {{master_, POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
    if (drainWhileWaiting && pipe_ >= 0)
        p[1].fd = pipe_;
    // An ended process keeps its pidfd readable, and a closed event pipe does the same, so after
    // the end this slot stays off or every poll would return at once.
    if (!ended_)
        p[2].fd = events_ >= 0 ? events_ : pidfd_;
    if (poll(p, 3, timeoutMs) <= 0)
        return false;
    bool any = false;
    if (p[0].revents & POLLIN)
        any = readMaster() || any;
    // Tests for any event, since a pipe whose writer has gone may report a hang-up without POLLIN.
    if (p[1].revents) {
        drainPipe();
        any = true;
    }
    if (p[2].revents) {
        any = true;
        if (events_ >= 0) {
            readEvents();
        } else {
            int status;
            if (waitpid(leader_, &status, WNOHANG) == leader_)
                reap(status);
        }
    }
    return any;
}

void Terminal::pump()
{
    readMaster();
}

// Each row is searched on its own, so text that wraps onto the next row is not found, nor are
// blanks at the end of a row, which screen() trims.
bool Terminal::waitForScreen(std::string_view text)
{
    return waitUntil([&](const std::vector<std::string>& rows) {
        for (const std::string& r : rows)
            if (r.find(text) != std::string::npos)
                return true;
        return false;
    });
}

bool Terminal::waitForOutput(std::string_view bytes, size_t from)
{
    long long end = deadline();
    for (;;) {
        // The whole log from `from` on is searched each time, so a match split over two reads is
        // still found.
        pump();
        if (output_.size() >= from && output_.find(bytes, from) != std::string::npos)
            return true;
        long long left = end - nowMs();
        if (left <= 0 || (ended_ && !pollOnce(0)))
            return output_.find(bytes, from) != std::string::npos;
        pollOnce(static_cast<int>(left));
    }
}

// Reads the terminal a piece of at most `piece` bytes at a time, resting
// `restMs` after each, until `bytes` stands in the output at or after
// `from`; reads no further, so that the run is held in its next write.
bool Terminal::readPiecesUntil(std::string_view bytes, size_t from, size_t piece, int restMs)
{
    long long end = deadline();
    char buffer[4096];
    if (piece > sizeof buffer)
        piece = sizeof buffer;
    // Reads straight from the master, not through pollOnce(), so the pipe is left alone. The last
    // piece may run past the match by less than its own size.
    while (output_.size() < from || output_.find(bytes, from) == std::string::npos) {
        ssize_t n = read(master_, buffer, piece);
        if (n > 0) {
            feed(buffer, static_cast<size_t>(n));
            if (restMs > 0)
                napMs(restMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: every holder of the terminal's side has closed it.
        long long left = end - nowMs();
        if (left <= 0 || (n < 0 && errno == EIO))
            return false;
        pollfd p = {master_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

bool Terminal::waitForOutputAndStop(std::string_view bytes)
{
    return readPiecesUntil(bytes, 0, 4096, 0);
}

bool Terminal::showSlowlyUntil(std::string_view bytes, size_t from)
{
    // 1024 bytes with a rest of 4 ms comes to at most about 256 kB a second.
    return readPiecesUntil(bytes, from, 1024, 4);
}

bool Terminal::readSlowlyUntil(std::string_view bytes, size_t from)
{
    long long end = deadline();
    for (;;) {
        pump();
        if (output_.size() >= from && output_.find(bytes, from) != std::string::npos)
            return true;
        if (nowMs() > end || ended_)
            return false;
        // The terminal is read in full each round while the pipe gives up at most 4096 bytes per 2
        // ms, so a program that writes faster than that fills the pipe and has to wait.
        drainPipe(4096);
        napMs(2);
    }
}

// Waits for the end, reading the pipe meanwhile only if `drain` is set, and restores the earlier
// setting on both ways out. Called again after an end, it returns the same Ending.
Ending Terminal::wait(bool drain)
{
    bool wasDraining = drainWhileWaiting;
    drainWhileWaiting = drain;
    long long end = deadline();
    while (!ended_) {
        long long left = end - nowMs();
        if (left <= 0) {
            // On a timeout the program is killed but not collected here; leader_ stays set, so the
            // destructor does it.
            if (pid_ > 0)
                kill(pid_, SIGKILL);
            drainWhileWaiting = wasDraining;
            Ending e;
            e.timedOut = true;
            return e;
        }
        // A stopped job would never end by itself. foreground() clears stopped_, so one command
        // goes out for each reported stop.
        if (stopped_ && events_ >= 0)
            foreground();
        pollOnce(static_cast<int>(left));
    }
    if (leader_ > 0)
        waitpid(leader_, nullptr, 0);
    // The pid is free for reuse now, so the destructor must neither signal it nor wait for it.
    leader_ = -1;
    // What the program wrote before it ended is all in the master now.
    while (readMaster()) {
    }
    drainPipe();
    drainWhileWaiting = wasDraining;
    return ending_;
}

bool Terminal::waitStopped()
{
    long long end = deadline();
    while (!stopped_ && !ended_) {
        long long left = end - nowMs();
        if (left <= 0)
            return false;
        pollOnce(static_cast<int>(left));
    }
    return stopped_;
}

// Tells the shell stand-in what to do with the job: 'F' as `fg`, 'B' as `bg`.
void Terminal::command(char what)
{
    // Cleared before the command goes out, so that a new stop reported afterwards is not wiped
    // out.
    stopped_ = false;
    (void)!write(control_, &what, 1);
}

void Terminal::foreground()
{
    if (stopped_)
        command('F');
}

void Terminal::continueInBackground()
{
    if (stopped_)
        command('B');
}

void Terminal::bringRunningJobForward()
{
    command('F');
}

pid_t Terminal::foregroundGroup() const
{
    // Asks through the master, since the terminal is not the harness's controlling one and the
    // query on the other side would be refused.
    pid_t group = -1;
    return ioctl(master_, TIOCGPGRP, &group) == 0 ? group : -1;
}

pid_t Terminal::runPid() const
{
    std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
    char comm[64] = {};
    int fd = open((task + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!read(fd, comm, sizeof comm - 1);
        close(fd);
    }
    // The kernel ends the name with a line break, hence the one in the comparison. If the process
    // is gone, comm stays empty and pid_ is returned.
    if (strcmp(comm, "vexil-watch\n") != 0)
        return pid_;
    char children[64] = {};
    fd = open((task + "/children").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!read(fd, children, sizeof children - 1);
        close(fd);
    }
    // The list is pids separated by blanks and atoi reads the first: "4321 4330 " gives 4321. An
    // empty list gives 0, which falls back to pid_.
    pid_t child = static_cast<pid_t>(atoi(children));
    return child > 0 ? child : pid_;
}

void Terminal::closePipe()
{
    if (pipe_ >= 0)
        close(pipe_);
    // Without this, later polls and reads could hit an unrelated descriptor that was given the
    // same number.
    pipe_ = -1;
}

// Polls until two things hold at once: the pipe has no room and the process sleeps. Either alone
// could be a passing state. The terminal is read meanwhile, but not the pipe, which has to stay
// full.
bool Terminal::waitHeldInWrite()
{
    long long end = deadline();
    for (;;) {
        pump();
        std::string statPath = "/proc/" + std::to_string(runPid()) + "/stat";
        int queued = 0;
        int capacity = fcntl(pipe_, F_GETPIPE_SZ);
        char stat[512] = {};
        int fd = open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)!read(fd, stat, sizeof stat - 1);
            close(fd);
        }
        // The line looks like "1234 (name) S 1 ...". The name may itself contain brackets, so the
        // last one is sought; the state letter is two characters after it.
        const char* state = strrchr(stat, ')');
        // Full: a pipe with no page free for another write, which a run that
        // gives it whole lines leaves with fewer bytes than it can hold (its
        // writing end, opened through the program's, does not poll writable).
        bool full = ioctl(pipe_, FIONREAD, &queued) == 0 && queued >= capacity;
        std::string outPath = "/proc/" + std::to_string(runPid()) + "/fd/1";
        // Opening through /proc makes a new file description, so O_NONBLOCK here does not change
        // the program's own writing end.
        int out = capacity > 0 ? open(outPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (out >= 0) {
            pollfd p = {out, POLLOUT, 0};
            // A result of 0 means not writable at this instant; this answer replaces the one from
            // the byte count.
            full = poll(&p, 1, 0) == 0;
            close(out);
        }
        if (full && state && state[2] == 'S')
            return true;
        if (ended_ || nowMs() > end)
            return false;
        napMs(1);
    }
}

void Terminal::signal(int number)
{
    // Once the end is known the pid may belong to another process, so nothing is sent.
    if (pid_ > 0 && !ended_)
        kill(pid_, number);
}

void Terminal::resize(int rows, int cols)
{
    // Output already written for the old size is drawn first. The emulator is resized before the
    // kernel announces the change, so the program's redraw meets a screen of the new size.
    pump();
    vterm_set_size(vt_, rows, cols);
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
}

// Gives one string for each row, empty for a blank one. A position in the string is a byte, not a
// column, once a row holds wide or non-ASCII characters.
std::vector<std::string> Terminal::screen() const
{
    int rows, cols;
    vterm_get_size(vt_, &rows, &cols);
    std::vector<std::string> out;
    for (int r = 0; r < rows; r++) {
        std::string s;
        for (int c = 0; c < cols; c++) {
            VTermScreenCell cell;
            vterm_screen_get_cell(vts_, VTermPos {r, c}, &cell);
            appendCell(s, cell);
        }
        out.push_back(trimRight(s));
    }
    return out;
}

// A row outside the screen gives the same empty string as a blank row.
std::string Terminal::row(int r) const
{
    std::vector<std::string> rows = screen();
    return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)]
                                                       : std::string();
}

int Terminal::cursorRow() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row;
}

int Terminal::cursorCol() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col;
}

std::string Terminal::dump() const
{
    std::string s = "screen (cursor at row " + std::to_string(cursorRow()) + ", column "
        + std::to_string(cursorCol()) + "):\n";
    std::vector<std::string> rows = screen();
    for (size_t r = 0; r < rows.size(); r++) {
        char number[32];
        snprintf(number, sizeof number, "%2zu|", r);
        s += number;
        s += rows[r];
        s += '\n';
    }
    // Only the last 4000 bytes are shown: a log of 10000 starts at offset 6000.
    s += "bytes: "
        + vt::visible(output_.size() > 4000 ? output_.substr(output_.size() - 4000) : output_)
        + "\n";
    return s;
}

termios Terminal::modes() const
{
    termios t;
    if (tcgetattr(slave_, &t) != 0)
        fail("tcgetattr");
    return t;
}

void Terminal::setModes(const termios& t)
{
    if (tcsetattr(slave_, TCSANOW, &t) != 0)
        fail("tcsetattr");
}

// The program's descriptors 0 and 2 are copies of slave_ and share its status flags, so an
// O_NONBLOCK it leaves behind shows up here.
int Terminal::fileFlags() const
{
    return fcntl(slave_, F_GETFL);
}

std::string Terminal::takeLeftoverInput()
{
    termios saved = modes();
    termios raw = saved;
    // In canonical mode a read gives only finished lines, so a half-typed one would stay hidden.
    // With VMIN and VTIME at 0 a read of an empty queue returns 0 at once, which ends the loop
    // below.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    setModes(raw);
    std::string left;
    char buffer[4096];
    ssize_t n;
    while ((n = read(slave_, buffer, sizeof buffer)) > 0)
        left.append(buffer, static_cast<size_t>(n));
    setModes(saved);
    return left;
}

// Changes a copy in fields that sameModes() compares, so a program that puts back anything other
// than the modes it found can be told apart.
termios unusualModes(termios t)
{
    t.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
    t.c_lflag |= NOFLSH;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON);
    t.c_cc[VMIN] = 3;
    t.c_cc[VTIME] = 7;
    return t;
}

// Compares field by field, since a memcmp of the whole structure would also take in padding and
// members that are not of interest here.
bool sameModes(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag
        && a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0
        && cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

} // namespace term
