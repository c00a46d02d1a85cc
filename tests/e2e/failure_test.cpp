// Runs that end early: a write the system refuses or a standard output that
// is not open (the report line, its exit status, no count), and Ctrl-C.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "cases.h"
#include "harness.h"

namespace e2e {
namespace {

struct Small : vt::Fixture {
    Small() : vt::Fixture("vexil-fail")
    {
        dir("F", T2);
        file("F/x.txt", 1, T1);
        rootTime(T5);
        seal();
    }
};

// The console of a run that ends while passing on the listing before the
// count: the opening line, then the report, no count. Standard output is not
// the console's terminal, so the report is on the console too.
std::string reportLine(const std::string& code, const std::string& place)
{
    return "Runtime error " + code + " at " + place + ".\r\n";
}
const std::string LISTING_FAILED = OPENING + reportLine("101", "0001:0001");
// A reader that has gone was left by a person's choice: no report.
const std::string READER_GONE = OPENING;
const std::string LISTING_NOT_OPEN = OPENING + reportLine("103", "0001:0001");

// Without a terminal the console is a log: the opening line break, the
// count, nothing of the walk's progress.
TEST(Console, WithoutATerminalHoldsOnlyTheProgramsOwnTexts)
{
    Small fx;
    vt::RunResult r = runVexil({R"(F\*.*)"}, fx.root);
    EXPECT_TRUE(r.exited && r.code == 0) << vt::describe(r);
    EXPECT_TRUE(sameBytes("console", "\r\n\r\n3 file(s) found\r\n", r.err));
}

// What stands behind standard output or error in a row below.
enum class Behind {
    Capture,  // a pipe the test reads
    Full,     // /dev/full: every write fails with ENOSPC
    DeadPipe, // a pipe whose reading end is already closed: EPIPE
    Closed,   // not open
    ReadOnly, // open, but for reading only
};

// Opens what stands behind a stream; `fd` gets a descriptor to close after
// the run (-1 when there is none).
vt::Stream behind(Behind b, int& fd)
{
    fd = -1;
    int p[2];
    switch (b) {
    case Behind::Capture:
        return vt::capture();
    case Behind::Full:
        return vt::devFull();
    case Behind::Closed:
        return vt::closed();
    case Behind::DeadPipe:
        if (pipe2(p, O_CLOEXEC) != 0)
            break;
        close(p[0]);
        fd = p[1];
        return vt::useFd(fd);
    case Behind::ReadOnly:
        fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        return vt::useFd(fd);
    }
    ADD_FAILURE() << "test fault: cannot set up the stream";
    return vt::capture();
}

// Two branches, each with a listing far larger than any output buffer, under
// long directory texts. The listing fails while the first branch is listed,
// so the status line never shows the second branch and no count follows.
struct Wide : vt::Fixture {
    static constexpr int LEVELS = 8;
    static constexpr int FILES = 1000;
    std::string deep[2]; // the bottom directory of each branch

    Wide() : vt::Fixture("vexil-wide")
    {
        dir("top", T2);
        const char* branch[2] = {"x", "y"};
        for (int b = 0; b < 2; ++b) {
            std::string p = std::string("top/") + branch[b];
            dir(p, T2);
            for (int l = 0; l < LEVELS; ++l) {
                p += "/" + std::string(200, static_cast<char>('a' + l));
                dir(p, T2);
            }
            for (int i = 0; i < FILES; ++i)
                file(p + "/f" + std::to_string(i) + ".txt", i, T1);
            deep[b] = p;
        }
        rootTime(T5);
        seal();
    }

    // The console up to the bottom of whichever branch the walk enters first.
    std::string consoleToFirstBottom()
    {
        std::string s = OPENING;
        for (const std::string& rel : entered(*this, "top")) {
            s += status(vt::toDos(rel) + "\\");
            if (rel == deep[0] || rel == deep[1])
                break;
        }
        return s;
    }
};

// One refused or missing output: on the small tree (the listing or the
// console fails at its first write) or the wide one (the listing fails mid
// walk, with the walk's console before the report).
struct Refusal {
    const char* label;
    bool wide;
    std::vector<std::string> args;
    Behind out, err;
    std::string expectedOut;
    std::string expectedConsole; // on the wide tree, after the walk's console
    int code;
};

void PrintTo(const Refusal& c, std::ostream* os)
{
    *os << c.label;
}

class FailedWrite : public ::testing::TestWithParam<Refusal> { };

TEST_P(FailedWrite, ReportedWithItsStatus)
{
    const Refusal& c = GetParam();
    std::optional<Small> small;
    std::optional<Wide> wide;
    const vt::Fixture& fx = c.wide ? static_cast<const vt::Fixture&>(wide.emplace())
                                   : small.emplace();
    vt::RunSpec s = spec(c.args, fx.root);
    int outFd, errFd;
    s.out = behind(c.out, outFd);
    s.err = behind(c.err, errFd);
    vt::RunResult r = vt::run(s);
    for (int fd : {outFd, errFd})
        if (fd >= 0)
            close(fd);
    std::string walked = c.wide ? wide->consoleToFirstBottom() : "";
    expectRun(r, c.expectedOut, walked + c.expectedConsole, c.code);
}

const std::string REPORT_101 = "Runtime error 101 at 0002:0001.\r\n";
const std::string REPORT_103 = "Runtime error 103 at 0002:0001.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedWrite,
    ::testing::Values(
        Refusal {"ListingToFullDevice",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::Full,
                 Behind::Capture,
                 "",
                 LISTING_FAILED,
                 101},
        Refusal {"ListingToPipeWithoutReader",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::DeadPipe,
                 Behind::Capture,
                 "",
                 READER_GONE,
                 101},
        Refusal {"ListingWithStandardOutputClosed",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::Closed,
                 Behind::Capture,
                 "",
                 LISTING_NOT_OPEN,
                 103},
        // Open, but for reading only: the system refuses the write (101, as DOS
        // answers a handle opened for reading), not "not open" (103).
        Refusal {"ListingToStandardOutputOpenForReading",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::ReadOnly,
                 Behind::Capture,
                 "",
                 LISTING_FAILED,
                 101},
        // Nothing to list: a closed standard output is never written, so the run
        // ends normally.
        Refusal {"NothingListedWithStandardOutputClosed",
                 false,
                 {R"(F\*.NONE)"},
                 Behind::Closed,
                 Behind::Capture,
                 "",
                 console({"F\\"}, "0"),
                 0},
        // The console refuses its first write (the opening line): the report
        // goes to standard output.
        Refusal {"ConsoleToFullDevice",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::Capture,
                 Behind::Full,
                 REPORT_101,
                 "",
                 101},
        Refusal {
            "UsageToFullDevice", false, {}, Behind::Capture, Behind::Full, REPORT_101, "", 101},
        Refusal {"ConsoleNotOpen",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::Capture,
                 Behind::Closed,
                 REPORT_103,
                 "",
                 103},
        // Both refused: the report itself cannot be written either; the status
        // stays.
        Refusal {"EverythingFull", false, {R"(F\*.TXT)"}, Behind::Full, Behind::Full, "", "", 101},
        Refusal {"FullBufferMidWalk",
                 true,
                 {R"(top\*.TXT)"},
                 Behind::Full,
                 Behind::Capture,
                 "",
                 reportLine("101", "0001:0001"),
                 101},
        Refusal {"FullBufferMidWalkIntoPipeWithoutReader",
                 true,
                 {R"(top\*.TXT)"},
                 Behind::DeadPipe,
                 Behind::Capture,
                 "",
                 "",
                 101},
        // Only a reader that has gone ends quietly: a console pipe without a
        // reader is a failed console write, reported on standard output.
        Refusal {"ConsoleToPipeWithoutReader",
                 false,
                 {R"(F\*.TXT)"},
                 Behind::Capture,
                 Behind::DeadPipe,
                 REPORT_101,
                 "",
                 101}),
    vt::RowLabel());

// Ctrl-C while the walk runs: noticed at the next key test or status line
// (neither is shown without a terminal), "^C" and a line break on the
// console, no count, status 255. The child is stopped right after the
// opening line, sent SIGINT and continued, so that the break is certain to
// be noticed mid-walk; no write can block (listing to a file, console into
// a pipe larger than all it writes). Should a loaded machine let the whole
// walk end before the stop, the run is made again.
TEST(Break, CtrlCShowsCaretCAndEnds)
{
    vt::Fixture fx("vexil-break");
    fx.dir("top", T2);
    for (int i = 0; i < 60; ++i) {
        std::string d = "top/d" + std::to_string(i);
        fx.dir(d, T2);
        for (int j = 0; j < 50; ++j)
            fx.dir(d + "/e" + std::to_string(j), T2);
    }
    fx.seal();
    std::vector<std::string> texts = statusTexts(fx, "top", "top\\");
    vt::Fixture outDir("vexil-break-out");
    vt::RunSpec s = spec({R"(top\*.NONE)"}, fx.root);
    s.out = vt::toFile(outDir.path("listing"));
    s.pipeSize = 1 << 20;
    vt::RunResult r;
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        vt::Child c = vt::start(s);
        ASSERT_TRUE(vt::readUntil(c, OPENING + status(texts[0])));
        stopped = vt::stopChild(c);
        if (stopped) {
            vt::drain(c);
            stopped = c.result.err.find("file(s) found") == std::string::npos;
        }
        if (stopped) {
            kill(c.pid, SIGINT);
            kill(c.pid, SIGCONT);
        } else if (c.pid > 0 && !c.reaped) {
            kill(c.pid, SIGCONT);
        }
        r = vt::finish(c);
    }
    ASSERT_TRUE(stopped) << "the walk ended every time before it could be stopped";
    ASSERT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited && r.code == 255) << vt::describe(r);
    EXPECT_TRUE(sameBytes("console", OPENING + "^C\r\n", r.err));
    EXPECT_TRUE(sameBytes("standard output", "", vt::readFile(outDir.path("listing"))));
}

// The state letter of a process ('R', 'S', 'T', ...).
char processState(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t p = line.rfind(')');
    return p != std::string::npos && p + 2 < line.size() ? line[p + 2] : '?';
}

// Ctrl-C while a listing write waits on a full pipe: the run ends at once
// with status 255; the console shows "^C" and a line break once, and no
// report, no count.
TEST(Break, CtrlCDuringBlockedWrite)
{
    Wide fx;
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    int capacity = fcntl(p[0], F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    vt::RunSpec s = spec({R"(top\*.TXT)"}, fx.root);
    s.out = vt::useFd(p[1]);
    s.pipeSize = 1 << 20;
    s.timeoutSeconds = 20;
    vt::Child c = vt::start(s);
    close(p[1]);
    // Blocked: the pipe is full and the process sleeps. Nothing else it does
    // can sleep, since the console pipe is far larger than all it writes.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the listing never filled the pipe";
        int queued = 0;
        ioctl(p[0], FIONREAD, &queued);
        char st = processState(c.pid);
        if (queued >= capacity && st == 'S')
            break;
        ASSERT_NE(st, 'Z') << "vexil ended before its listing filled the pipe";
        vt::drain(c);
    }
    kill(c.pid, SIGINT);
    // It must end without writing on: the pipe is not read until it has.
    vt::RunResult r = vt::finish(c);
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(p[0]);
    ASSERT_FALSE(r.timedOut) << "vexil went on after the break";
    EXPECT_TRUE(r.exited && r.code == 255) << vt::describe(r);
    EXPECT_TRUE(sameBytes("console", fx.consoleToFirstBottom() + "^C\r\n", r.err));
    EXPECT_EQ(out.find("Runtime error"), std::string::npos);
}

} // namespace
} // namespace e2e
