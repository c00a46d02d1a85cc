// The terminal with workers reading ahead: what reaches it is the same byte
// for byte whatever VEXIL_THREADS says, and a key or Ctrl-C that comes while
// workers are busy (reading a large tree, or held in the kernel by a file
// server that stopped answering) ends the run as it does on one thread: the
// same status, nothing written after the end, the terminal as it was found,
// and no wait for a worker that cannot return.
#include "cases.h"
#include "fixture.h"
#include "statuslines.h"
#include "terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace {

const std::string NOTICE = "Recherche interrompue par l'utilisateur.";

std::string asSent(const std::string& bytes)
{
    std::string s;
    for (char c : bytes)
        s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

int lineCount(const std::string& bytes)
{
    int n = 0;
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
        n++;
    return n;
}

// vexil on `argument` in `cwd` with VEXIL_THREADS=threads; with `maxFds`,
// started by a shell that lowers the descriptor limit first.
term::Spawn spawnWith(const std::string& cwd, const std::string& argument, int threads,
                      term::Out out, long maxFds = 0)
{
    term::Spawn s;
    if (maxFds)
        s.argv = {"/bin/sh", "-c", "ulimit -n " + std::to_string(maxFds) + " && exec \"$0\" \"$1\"",
                  VEXIL_PROGRAM, argument};
    else
        s.argv = {VEXIL_PROGRAM, argument};
    s.cwd = cwd;
    s.env.push_back("VEXIL_THREADS=" + std::to_string(threads));
    s.out = out;
    s.outPath = cwd + "-listing";
    s.pipeSize = 4096;
    return s;
}

// The whole listing of `argument` on one thread, with no terminal.
std::string listingOnOneThread(const std::string& cwd, const std::string& argument)
{
    vt::RunSpec spec;
    spec.program = VEXIL_PROGRAM;
    spec.args = {argument};
    spec.cwd = cwd;
    spec.env = {"VEXIL_THREADS=1"};
    vt::RunResult r = vt::run(spec);
    EXPECT_TRUE(r.exited && r.code == 0) << vt::describe(r);
    return r.out;
}

// ---------------------------------------------------------------------------
// What reaches the terminal, whatever the thread count.

// T\ holds 15 folders of 20 folders each (a hidden one every fifth), each
// with a match, a file that does not match and a hidden match: 316
// directories, so the status lines and the listing interleave all along.
void fewHundredDirectories(vt::Fixture& tree)
{
    tree.dir("T");
    for (int a = 0; a < 15; a++) {
        std::string top = "T/a" + std::to_string(10 + a);
        tree.dir(top);
        tree.file(top + "/top.txt", a);
        for (int b = 0; b < 20; b++) {
            std::string dir = top + (b % 5 ? "/b" : "/.h") + std::to_string(10 + b);
            tree.dir(dir);
            tree.file(dir + "/m" + std::to_string(b) + ".txt", b);
            tree.file(dir + "/other.doc");
            tree.file(dir + "/.hid.txt", 1);
        }
    }
    tree.seal();
}

struct Identity {
    const char* label;
    term::Out out;
    int cols;
    long maxFds;
};

void PrintTo(const Identity& c, std::ostream* os)
{
    *os << c.label;
}

class SameOnTheTerminal : public testing::TestWithParam<Identity> { };

// Every byte written to the terminal but the status lines (the listing, the
// clearing before each line, the summary), the screen drawn from them, the rows that scrolled off, the listing file and
// the status: the same with 4, 8 and 16 threads as with one.
TEST_P(SameOnTheTerminal, WhateverTheThreadCount)
{
    const Identity& c = GetParam();
    vt::Fixture tree;
    fewHundredDirectories(tree);
    struct Seen {
        std::string output, listing;
        std::vector<std::string> screen, scrolled;
        std::string ending;
    };
    auto runWith = [&](int threads) {
        term::Terminal t(24, c.cols);
        t.start(spawnWith(tree.root, "T\\*.TXT", threads, c.out, c.maxFds));
        vt::Ending e = t.wait();
        Seen s {t.output(), c.out == term::Out::File ? vt::readFile(tree.root + "-listing") : "",
                t.screen(), t.scrolled(), vt::describe(e)};
        return s;
    };
    Seen one = runWith(1);
    ASSERT_EQ(one.ending, "exit 0");
    // The run on one thread is whole: 15 + 300 matches, 300 hidden ones.
    ASSERT_NE(one.output.find(asSent("\r\n615 file(s) found\r\n")), std::string::npos)
        << vt::visible(one.output);
    if (c.out == term::Out::File) {
        ASSERT_EQ(lineCount(one.listing), 615);
    }
    for (int threads : {4, 8, 16}) {
        SCOPED_TRACE("VEXIL_THREADS=" + std::to_string(threads));
        Seen s = runWith(threads);
        EXPECT_EQ(s.ending, one.ending);
        // Status lines go at the terminal's pace: every other byte is the same.
        vt::StatusSplit split = vt::splitStatusLines(s.output);
        EXPECT_EQ(vt::visible(split.rest), vt::visible(vt::splitStatusLines(one.output).rest));
        ASSERT_FALSE(split.lines.empty());
        EXPECT_EQ(split.lines[0], "T\\");
        EXPECT_EQ(s.screen, one.screen);
        EXPECT_EQ(s.scrolled, one.scrolled);
        EXPECT_EQ(vt::visible(s.listing), vt::visible(one.listing));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pty, SameOnTheTerminal,
    testing::Values(Identity {"ListingOnTheTerminal", term::Out::Terminal, 80, 0},
                    Identity {"ListingInAFile", term::Out::File, 80, 0},
                    // Status lines shortened to the width.
                    Identity {"NarrowTerminal", term::Out::Terminal, 30, 0},
                    // The terminal takes a descriptor too; every entry is
                    // still listed.
                    Identity {"SixteenDescriptors", term::Out::Terminal, 80, 16}),
    vt::RowLabel());

// ---------------------------------------------------------------------------
// Stops while workers are busy.

// A FUSE file system of the tests' own (tests/reliability/tools/fusefs),
// mounted on `point` and stopped with SIGSTOP before anything reads it:
// every access to it then waits in the kernel, in a wait that a fatal
// signal still ends (the request never reached the server).
struct StalledMount {
    std::string point;
    pid_t daemon = -1;
    std::string problem; // why it could not be made, empty when it was

    StalledMount(const std::string& where, const std::vector<std::string>& entries) : point(where)
    {
        if (getuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0
            || access(FUSEFS_PROGRAM, X_OK) != 0) {
            problem = "no FUSE here (needs root, /dev/fuse and the fusefs tool)";
            return;
        }
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            problem = "pipe";
            return;
        }
        std::vector<std::string> args = {FUSEFS_PROGRAM, point};
        args.insert(args.end(), entries.begin(), entries.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        daemon = fork();
        if (daemon == 0) {
            dup2(out[1], 1);
            dup2(out[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // Its "ready" line, once mounted.
        std::string said;
        pollfd p = {out[0], POLLIN, 0};
        while (said.find("ready\n") == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buffer[256];
            ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        struct stat st;
        if (said.find("ready\n") == std::string::npos || stat(point.c_str(), &st) != 0
            || st.st_mtime != 1577934245) {
            problem = "the mount failed: " + said.substr(0, 200);
            return;
        }
        kill(daemon, SIGSTOP);
        int status;
        waitpid(daemon, &status, WUNTRACED);
    }

    ~StalledMount()
    {
        if (daemon > 0) {
            kill(daemon, SIGCONT);
            kill(daemon, SIGTERM);
            int status;
            for (int i = 0; i < 5000 && waitpid(daemon, &status, WNOHANG) == 0; i++)
                term::napMs(1);
            if (waitpid(daemon, &status, WNOHANG) == 0) {
                kill(daemon, SIGKILL);
                waitpid(daemon, &status, 0);
            }
        }
        std::string unmount = "fusermount3 -u -z '" + point + "' 2>/dev/null || umount -l '" + point
            + "' 2>/dev/null";
        if (daemon > 0 && system(unmount.c_str()) != 0) {
            // Already gone with its server.
        }
    }
};

// The system calls that reach the file system, by which a worker reads a
// directory or an entry's record.
bool readsTheFileSystem(long call)
{
    static const long calls[] = {
        SYS_openat,  SYS_getdents64, SYS_newfstatat, SYS_fstat,    SYS_statx,
#ifdef SYS_openat2
        SYS_openat2,
#endif
#ifdef SYS_open
        SYS_open,    SYS_stat,       SYS_lstat,      SYS_getdents,
#endif
    };
    return std::find(std::begin(calls), std::end(calls), call) != std::end(calls);
}

// The /proc/PID/task/TID/syscall line of each thread of `pid` but the main one.
std::vector<std::string> otherThreadsCalls(pid_t pid)
{
    std::vector<std::string> lines;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return lines;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::to_string(pid) == e->d_name)
            continue;
        std::ifstream f(dir + "/" + e->d_name + "/syscall");
        std::string line;
        std::getline(f, line);
        lines.push_back(std::string(e->d_name) + " " + line);
    }
    closedir(d);
    return lines;
}

// Whether a thread other than the main one sits in a call that reaches the
// file system and is still in the very same call 100 ms later: a worker held
// by the stalled mount. Looked for until `ms` have passed; `threads` is the
// most threads but the main one seen meanwhile.
bool aWorkerIsHeld(pid_t pid, int ms, size_t& threads)
{
    threads = 0;
    for (long long end = term::nowMs() + ms; term::nowMs() < end;) {
        std::vector<std::string> first = otherThreadsCalls(pid);
        term::napMs(100);
        std::vector<std::string> second = otherThreadsCalls(pid);
        threads = std::max(threads, std::max(first.size(), second.size()));
        for (const std::string& line : first) {
            size_t space = line.find(' ');
            long call = strtol(line.c_str() + space + 1, nullptr, 10);
            if (line.size() > space + 1 && isdigit(static_cast<unsigned char>(line[space + 1]))
                && readsTheFileSystem(call)
                && std::find(second.begin(), second.end(), line) != second.end())
                return true;
        }
    }
    return false;
}

// The threads of `pid` but the main one that leave some asynchronous signal
// unblocked (SIGKILL and SIGSTOP aside), or block a fault, each as its id and
// its mask: a signal from the terminal or from outside could land in such a
// thread instead of where the program takes it, and a fault blocked in a
// thread would end the run without the handler that puts the terminal back.
// A thread waiting for signals (the program's signal thread) has its mask
// lifted while it waits, and is passed over.
std::vector<std::string> threadsTakingSignals(pid_t pid)
{
    std::vector<std::string> found;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return found;
    unsigned long long wanted = 0, faults = 0;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        faults |= 1ULL << (sig - 1);
    for (int sig = 1; sig < 32; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            wanted |= 1ULL << (sig - 1);
    wanted &= ~faults;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || std::to_string(pid) == e->d_name)
            continue;
        std::ifstream call(dir + "/" + e->d_name + "/syscall");
        long number = -1;
        call >> number;
        if (number == SYS_rt_sigtimedwait)
            continue;
        // The workers by their name (a sanitizer's own thread blocks all).
        std::ifstream comm(dir + "/" + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        bool worker = name == "vexil-reader";
        std::ifstream f(dir + "/" + e->d_name + "/status");
        for (std::string line; std::getline(f, line);)
            if (line.rfind("SigBlk:", 0) == 0) {
                unsigned long long blocked = strtoull(line.c_str() + 7, nullptr, 16);
                if ((blocked & wanted) != wanted || (worker && (blocked & faults) != 0))
                    found.push_back(std::string(e->d_name) + " " + line);
            }
    }
    closedir(d);
    return found;
}

// How a stop comes, and what the workers are doing then.
enum class Busy {
    Reading, // a large tree: workers reading ahead of the walk
    Held,    // the last folder of the walk on a stalled mount, which no worker enters
    // The last folder of the walk holds a stalled mount, and every entry
    // matches: a worker reads that folder, but the mount's record is the
    // walk's to ask for.
    HeldBelow
};
enum class Stop {
    Key,
    CtrlC,
    Sigterm
};

struct BusyStop {
    const char* label;
    Busy busy;
    Stop stop;
};

void PrintTo(const BusyStop& c, std::ostream* os)
{
    *os << c.label;
}

class StopWithBusyWorkers : public testing::TestWithParam<BusyStop> { };

// With the listing held in a write to a pipe that is not read yet, a key,
// Ctrl-C or SIGTERM comes; VEXIL_THREADS=8. Meanwhile every thread but the
// main one blocks every asynchronous signal and no fault, and no worker
// has gone into the stalled mount ahead of the walk (another server's
// mount is the walk's to enter). A key: the listing stops after the line
// being written, every line listed is the listing's own in its order (the
// run on one thread begins with them), the notice and the count of lines
// listed are the last bytes written, status 0. Ctrl-C: ^C once, no count,
// status 255. SIGTERM: ended by it, no count. Each way the terminal's
// modes, flags and input queue are as found, and the run ends though a
// worker may never come back.
TEST_P(StopWithBusyWorkers, EndsAsOnOneThread)
{
    const BusyStop& c = GetParam();
    vt::Fixture tree;
    tree.dir("T");
    std::unique_ptr<StalledMount> mount;
    std::string argument = c.busy == Busy::HeldBelow ? "T\\*.*" : "T\\*.TXT";
    std::string full;
    if (c.busy == Busy::Reading) {
        // 200 folders of 200 matches: 40,000 lines.
        for (int d = 0; d < 200; d++) {
            std::string dir = "T/d" + std::to_string(100 + d);
            tree.dir(dir);
            for (int i = 0; i < 200; i++)
                tree.file(dir + "/f" + std::to_string(1000 + i) + ".txt");
        }
        tree.seal();
        full = listingOnOneThread(tree.root, argument);
        ASSERT_EQ(lineCount(full), 40000);
    } else {
        // Seven folders; the one the walk enters last becomes the mount (or
        // holds it), the others hold 300 matches each.
        for (int d = 0; d < 7; d++)
            tree.dir("T/d" + std::to_string(d));
        std::vector<std::string> order = vt::subdirOrder(tree.path("T"));
        ASSERT_EQ(order.size(), 7u);
        for (size_t d = 0; d + 1 < order.size(); d++)
            for (int i = 0; i < 300; i++)
                tree.file("T/" + order[d] + "/f" + std::to_string(1000 + i) + ".txt");
        std::string point = "T/" + order.back();
        if (c.busy == Busy::HeldBelow) {
            point += "/m";
            tree.dir(point);
            tree.file("T/" + order.back() + "/a.txt");
        }
        tree.seal();
        // What comes before the mount: the folders in front of it (with
        // *.*, also the last folder's two entries, T's seven, and the . and
        // .. of each of nine folders).
        full = listingOnOneThread(tree.root, argument);
        ASSERT_EQ(lineCount(full), c.busy == Busy::HeldBelow ? 1800 + 2 + 7 + 18 : 1800);
        mount = std::make_unique<StalledMount>(
            tree.path(point),
            std::vector<std::string> {"d/x", "f/x/a.txt", "d/y", "f/y/b.txt", "f/c.txt"});
        if (!mount->problem.empty())
            GTEST_SKIP() << mount->problem;
    }

    term::Terminal t;
    t.setModes(term::unusualModes(t.modes()));
    termios before = t.modes();
    int flagsBefore = t.fileFlags();
    t.start(spawnWith(tree.root, argument, 8, term::Out::Pipe));
    ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
    size_t threads = 0;
    // A worker that went in would be held there for good: looked for awhile.
    if (c.busy != Busy::Reading && aWorkerIsHeld(t.runPid(), 1000, threads)) {
        t.signal(SIGKILL);
        t.wait(false);
        FAIL() << "a worker went into the stalled mount ahead of the walk";
    }
    EXPECT_EQ(threadsTakingSignals(t.runPid()), std::vector<std::string>());
    if (c.stop == Stop::Key) {
        t.type("x");
        ASSERT_TRUE(t.inputArrived());
    } else if (c.stop == Stop::CtrlC) {
        t.type("\x03");
    } else {
        t.signal(SIGTERM);
    }
    vt::Ending e = t.wait(c.stop == Stop::Key);
    ASSERT_FALSE(e.timedOut) << "the run did not end: " << t.dump();
    const std::string& out = t.output();
    if (c.stop == Stop::Key) {
        EXPECT_TRUE(e.exited && e.code == 0) << vt::describe(e);
        const std::string& listing = t.piped();
        int listed = lineCount(listing);
        EXPECT_GT(listed, 0);
        EXPECT_LT(listed, lineCount(full));
        EXPECT_EQ(vt::visible(listing), vt::visible(full.substr(0, listing.size())));
        // The key written back and backed over, then the count: the last bytes.
        std::string tail = asSent(NOTICE + "\x1b[K\r\nx\b\x1b[K\r\n" + std::to_string(listed)
                                  + " file(s) found\r\n");
        EXPECT_TRUE(out.size() >= tail.size()
                    && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
            << vt::visible(out.substr(out.size() > 300 ? out.size() - 300 : 0));
        std::vector<std::string> top = t.screen();
        top.resize(5);
        EXPECT_EQ(top,
                  (std::vector<std::string> {"", NOTICE, "",
                                             std::to_string(listed) + " file(s) found", ""}))
            << t.dump();
    } else if (c.stop == Stop::CtrlC) {
        EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
        EXPECT_EQ(out.find("file(s) found"), std::string::npos) << t.dump();
        EXPECT_EQ(out.find(NOTICE), std::string::npos) << t.dump();
        size_t caret = out.find(asSent("^C\x1b[K\r\n"));
        ASSERT_NE(caret, std::string::npos) << vt::visible(out);
        // Nothing after the ^C and its line end.
        EXPECT_EQ(caret + asSent("^C\x1b[K\r\n").size(), out.size())
            << vt::visible(out.substr(caret));
        EXPECT_EQ(t.row(t.cursorRow() - 1), "^C") << t.dump();
        EXPECT_EQ(t.cursorCol(), 0);
    } else {
        // Ended by the signal itself, the cursor at the start of an empty row.
        EXPECT_EQ(e.signal, SIGTERM) << vt::describe(e);
        EXPECT_EQ(out.find("file(s) found"), std::string::npos) << t.dump();
        EXPECT_EQ(t.row(t.cursorRow()), "") << t.dump();
        EXPECT_EQ(t.cursorCol(), 0);
    }
    EXPECT_TRUE(term::sameModes(t.modes(), before));
    EXPECT_EQ(t.fileFlags(), flagsBefore);
    EXPECT_EQ(vt::visible(t.takeLeftoverInput()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pty, StopWithBusyWorkers,
    testing::Values(BusyStop {"KeyWhileWorkersRead", Busy::Reading, Stop::Key},
                    BusyStop {"CtrlCWhileWorkersRead", Busy::Reading, Stop::CtrlC},
                    BusyStop {"KeyWhileAWorkerIsHeld", Busy::Held, Stop::Key},
                    BusyStop {"CtrlCWhileAWorkerIsHeld", Busy::Held, Stop::CtrlC},
                    BusyStop {"SigtermWhileWorkersRead", Busy::Reading, Stop::Sigterm},
                    BusyStop {"SigtermWhileAWorkerIsHeld", Busy::Held, Stop::Sigterm},
                    BusyStop {"CtrlCWithAMountBelow", Busy::HeldBelow, Stop::CtrlC},
                    BusyStop {"KeyWithAMountBelow", Busy::HeldBelow, Stop::Key}),
    vt::RowLabel());

// The walk opens a folder where a stalled server's file system is mounted,
// and waits there for good: the status row shows that folder, not the one
// before it, on one thread and on eight. Ctrl-C still ends the run as a
// break.
TEST(StatusBehindAStalledMount, ShowsTheFolderBeingEntered)
{
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        vt::Fixture tree;
        tree.dir("T");
        tree.dir("T/a");
        tree.file("T/a/x.txt");
        tree.dir("T/m");
        tree.seal();
        StalledMount mount(tree.path("T/m"), {"f/b.txt"});
        if (!mount.problem.empty())
            GTEST_SKIP() << mount.problem;
        term::Terminal t;
        t.deadlineSeconds = 10;
        t.start(spawnWith(tree.root, "T\\*.TXT", threads, term::Out::Terminal));
        EXPECT_TRUE(t.waitForScreen("T\\m\\")) << t.dump();
        t.type("\x03");
        vt::Ending e = t.wait();
        ASSERT_FALSE(e.timedOut) << t.dump();
        EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
    }
}

} // namespace
