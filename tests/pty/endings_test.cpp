// Every way a run ends, one row each, on a terminal: the status, the bytes
// on standard output, the bytes the console wrote on the terminal, whether
// the keys typed ahead were discarded, and the terminal's modes afterwards.
// Each row starts the platform driver from the same state (a listing line
// held in the listing's buffer, a console line held by the console) and
// ends it one way; the rows also check that the table of endings says what
// each run shows.
#include "platform/linux/run/ending.h"
#include "platform/linux/run/check.h"

#include "cases.h"
#include "terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

// Set by the build (check.h).
const bool SANITIZED = VEXIL_SANITIZED;

namespace {

// What the test does once the driver is where the row wants it.
enum class Then {
    Nothing,
    CtrlCInWrite, // Ctrl-C typed once the driver is held in a write to the pipe
    CtrlCHeld,    // Ctrl-C typed once the driver has shown HELD and holds for good
    SigtermHeld,  // SIGTERM sent then
    ReaderGone,   // the pipe closed once the driver is held in a write
    ReaderStuck,  // the pipe neither read nor closed until the run has ended
};

struct Row {
    const char* label;
    Ending ending;
    const char* driver;
    term::Out out;
    Then then;
    int code;            // exit status, or 0 with `signal`
    int signal;          // the signal that ended it, or 0
    const char* listing; // exactly, or with `repeats` a line repeated (a prefix of it)
    bool repeats;
    const char* console; // every byte the console wrote
    bool keysDiscarded;
    bool breakPending; // a break is pending all the same: the keys go with it
};

void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.label;
}

const char HELD[] = "held\r\n";
const char BREAK_LINE[] = "^C\x1b[K\r\n";

std::string repeatsOf(const std::string& whole, const std::string& line)
{
    std::string expected;
    while (expected.size() < whole.size())
        expected += line;
    return expected.substr(0, whole.size());
}

// Waits until the driver's main thread blocks the faults too, which it does
// only once it holds for good (end-hold), past its last write: a signal sent
// before that might find a write under way, or be noticed by the main
// thread itself. (The kernel gives no event for this: the mask is looked at
// every millisecond.)
bool waitHolding(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/status";
    for (int i = 0; i < 20000; i++) {
        std::ifstream f(path);
        for (std::string line; std::getline(f, line);) {
            if (line.rfind("SigBlk:", 0) == 0
                && (strtoull(line.c_str() + 7, nullptr, 16) >> (SIGSEGV - 1)) & 1)
                return true;
        }
        term::napMs(1);
    }
    return false;
}

class Endings : public testing::TestWithParam<Row> { };

TEST_P(Endings, EachEndsAsItsRowSays)
{
    const Row& r = GetParam();
    if (SANITIZED && r.signal == SIGSEGV)
        GTEST_SKIP() << "a sanitizer takes the fault over and reports it";
    if (!VEXIL_CHECKS && strstr(r.driver, "changing-modes"))
        GTEST_SKIP()
            << "the fault in the middle of a change of modes is raised in builds that check";
    term::Terminal t;
    // Output passed on as written (no LF made CR LF), to see every byte.
    termios modes = term::unusualModes(t.modes());
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    t.setModes(modes);
    termios found = t.modes();
    // A key typed ahead, echoed before the run takes the terminal.
    t.type("k");
    ASSERT_TRUE(t.waitForOutput("k"));
    size_t from = t.output().size();
    term::Spawn s;
    s.argv = {PLATFORM_DRIVER, r.driver};
    s.out = r.out;
    s.pipeSize = 4096;
    t.start(s);
    switch (r.then) {
    case Then::Nothing:
        break;
    case Then::CtrlCInWrite:
        ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
        t.type("\x03");
        break;
    case Then::CtrlCHeld:
    case Then::SigtermHeld:
        ASSERT_TRUE(t.waitForOutput(HELD, from)) << vt::visible(t.output());
        ASSERT_TRUE(waitHolding(t.runPid()));
        if (r.then == Then::CtrlCHeld)
            t.type("\x03");
        else
            t.signal(SIGTERM);
        break;
    case Then::ReaderGone:
        ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
        t.closePipe();
        break;
    case Then::ReaderStuck:
        break;
    }
    vt::Ending e = t.wait(r.then != Then::ReaderGone && r.then != Then::ReaderStuck);
    if (r.signal) {
        EXPECT_EQ(e.signal, r.signal) << vt::describe(e);
    } else {
        EXPECT_TRUE(e.exited && e.code == r.code) << vt::describe(e);
    }
    bool piped = r.out == term::Out::Pipe || r.out == term::Out::Socket;
    if (piped && r.then != Then::ReaderGone) {
        if (r.repeats) {
            EXPECT_FALSE(t.piped().empty());
            EXPECT_EQ(t.piped(), repeatsOf(t.piped(), r.listing));
        } else {
            EXPECT_EQ(t.piped(), r.listing);
        }
    }
    EXPECT_EQ(vt::visible(t.output().substr(from)), vt::visible(r.console));
    EXPECT_EQ(vt::visible(t.takeLeftoverInput()), r.keysDiscarded ? "" : "k");
    EXPECT_TRUE(term::sameModes(t.modes(), found));

    // The table says the same.
    const EndingRow& row = ENDINGS[r.ending];
    if (row.status >= 0) {
        EXPECT_EQ(r.code, row.status);
    }
    EXPECT_EQ(row.status == STATUS_SIGNAL, r.signal != 0);
    if (!r.breakPending) {
        EXPECT_EQ(row.keys == KEYS_DISCARDED, r.keysDiscarded);
    }
    // The console's text held at the end ("left\r\n", where the driver
    // holds some) is never written by an ending off the main thread.
    EXPECT_EQ(row.console == CONSOLE_LEFT, row.claim != CLAIM_FIRST);
    EXPECT_EQ(t.output().find("left"), std::string::npos);
    // The listing held is passed on where the row says so (a normal end's
    // program has closed the listing itself).
    if (piped && !r.repeats && r.then != Then::ReaderGone && r.ending != END_NORMAL) {
        EXPECT_EQ(row.listing == LISTING_PASSED_ON || row.listing == LISTING_PASSED_ON_WHILE_TAKEN,
                  !t.piped().empty())
            << row.label;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pty, Endings,
    testing::Values(
        Row{"NormalEnd", END_NORMAL, "end-normal", term::Out::Pipe, Then::Nothing,
            0, 0, "listed\r\n", false, HELD, false, false},
        Row{"BreakAtATest", END_BREAK_AT_TEST, "end-break-at-test", term::Out::Pipe, Then::Nothing,
            255, 0, "listed\r\n", false, "held\r\n^C\x1b[K\r\n", true, false},
        // A reader that neither reads nor leaves: the break still ends the
        // run, with the listing line it could not take left out.
        Row{"BreakAtATestIntoAStuckReader", END_BREAK_AT_TEST, "end-break-stuck-reader",
            term::Out::Pipe, Then::ReaderStuck, 255, 0, "x", true, "held\r\n^C\x1b[K\r\n", true,
            false},
        // The same with a socket for standard output (a service's journal).
        Row{"BreakAtATestIntoAStuckSocket", END_BREAK_AT_TEST, "end-break-stuck-reader",
            term::Out::Socket, Then::ReaderStuck, 255, 0, "x", true, "held\r\n^C\x1b[K\r\n", true,
            false},
        Row{"BreakInAWrite", END_BREAK_IN_WRITE, "end-listing", term::Out::Pipe, Then::CtrlCInWrite,
            255, 0, "listed\r\n", true, "held\r\n^C\x1b[K\r\n", true, false},
        Row{"BreakByTheSignalThread", END_BREAK_BY_SIGNAL_THREAD, "end-hold", term::Out::Pipe,
            Then::CtrlCHeld, 255, 0, "", false, "held\r\n^C\x1b[K\r\n", true, false},
        Row{"FailedWrite", END_FAILED_WRITE, "end-normal", term::Out::DevFull, Then::Nothing,
            101, 0, "", false, "held\r\nRuntime error 101 at 0001:0001.\r\n", false, false},
        Row{"ReaderGone", END_READER_GONE, "end-listing", term::Out::Pipe, Then::ReaderGone,
            101, 0, "", false, HELD, false, false},
        Row{"OutOfMemory", END_NO_MEMORY, "end-no-memory", term::Out::Pipe, Then::Nothing,
            8, 0, "listed\r\n", false, "held\r\nNot enough memory\x1b[K\r\n", false, false},
        // Ctrl-C noticed as memory runs out: the memory's ending has claimed
        // the run, and it ends as out of memory, with no ^C.
        Row{"OutOfMemoryWithABreakPending", END_NO_MEMORY, "end-no-memory-after-break",
            term::Out::Pipe, Then::Nothing, 8, 0, "listed\r\n", false,
            "held\r\nNot enough memory\x1b[K\r\n", true, true},
        Row{"EndingSignal", END_SIGNAL, "end-hold", term::Out::Pipe, Then::SigtermHeld,
            0, SIGTERM, "", false, HELD, false, false},
        Row{"Fault", END_FAULT, "end-fault", term::Out::Pipe, Then::Nothing,
            0, SIGSEGV, "", false, HELD, false, false},
        Row{"Abort", END_FAULT, "end-abort", term::Out::Pipe, Then::Nothing,
            0, SIGABRT, "", false, HELD, false, false},
        // The same in the middle of a change of the terminal's modes, the
        // lock of them held: the handler does not wait for that lock, and
        // the terminal is handed back all the same. Before, a processor
        // fault there ended the run with the terminal in the run's modes,
        // and an abort there (a rule broken) spun in its handler for good.
        Row{"FaultChangingModes", END_FAULT, "end-fault-changing-modes", term::Out::Pipe,
            Then::Nothing, 0, SIGSEGV, "", false, HELD, false, false},
        Row{"AbortChangingModes", END_FAULT, "end-abort-changing-modes", term::Out::Pipe,
            Then::Nothing, 0, SIGABRT, "", false, HELD, false, false}),
    vt::RowLabel());
// clang-format on

} // namespace
