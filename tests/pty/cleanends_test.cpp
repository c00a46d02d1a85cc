// The screen kept true and clean whatever shares it: a listing line written
// over a longer status line shows as the listing holds it; every end before
// the summary leaves the cursor at the start of an empty row (the shell's
// next line lands on no stale text), with the report of a failed write on
// the screen when the listing went elsewhere and none when its reader went
// away; every ending mid-walk leaves the terminal's modes as found; an Enter
// typed ahead leaves nothing after the stop notice; a run in the background
// draws no status line and draws again once in the foreground.
#include "cases.h"
#include "fixture.h"
#include "terminal.h"

#include <signal.h>
#include <termios.h>
#include <string.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string padLeft(const std::string& s, size_t width)
{
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string fileLine(const std::string& name, const std::string& dir)
{
    return padLeft(name, 12) + " " + padLeft("0", 8) + "    A  2/01/2020  3:04 " + dir;
}

// T\ holds `count` files: enough to hold a run in a write to a 4 KiB pipe.
void bigTree(vt::Fixture& tree, int count = 3000)
{
    tree.dir("T");
    for (int i = 0; i < count; i++)
        tree.file("T/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
}

// T\d0\ to T\dN\, each holding `count` files named f1000.txt and on (or,
// with `folders`, empty folders e1000 and on, which *.TXT does not match).
void foldersOfFiles(vt::Fixture& tree, int dirs, int count, bool folders = false)
{
    tree.dir("T");
    for (int d = 0; d < dirs; d++) {
        std::string dir = "T/d" + std::to_string(d);
        tree.dir(dir);
        for (int i = 0; i < count; i++) {
            if (folders)
                tree.dir(dir + "/e" + std::to_string(1000 + i));
            else
                tree.file(dir + "/f" + std::to_string(1000 + i) + ".txt");
        }
    }
    tree.seal();
}

term::Spawn spawn(const vt::Fixture& tree, term::Out out, bool jobControl = false)
{
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.out = out;
    s.outPath = tree.root + "-listing";
    s.pipeSize = 4096;
    s.jobControl = jobControl;
    return s;
}

// Each listing line follows a status line far longer than itself: the
// walk shows T\A\ with a long name below it, comes back and lists A's
// file over what the status line left.
TEST(CleanScreen, ListingLinesShowExactlyAsListedAfterLongerStatusLines)
{
    vt::Fixture tree;
    std::string longName = "-nothing-in-it-at-all-" + std::string(40, 'x');
    tree.dir("T");
    for (const char* d : {"A", "B"}) {
        tree.dir(std::string("T/") + d);
        tree.dir(std::string("T/") + d + "/" + longName);
        tree.file(std::string("T/") + d + "/f.txt");
    }
    tree.seal();
    term::Terminal t;
    t.start(spawn(tree, term::Out::Terminal));
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    std::vector<std::string> expected = {""};
    for (const std::string& d : vt::readdirOrder(tree.path("T"), vt::Dots::Dropped))
        expected.push_back(fileLine("f.txt", "T\\" + d + "\\"));
    expected.push_back("");
    expected.push_back("2 file(s) found");
    std::vector<std::string> screen = t.screen();
    screen.resize(expected.size());
    EXPECT_EQ(screen, expected) << t.dump();
}

// An Enter typed before the run stops it like any key, and written back and
// backed over it leaves nothing after the notice: the count follows on the
// next line but one, as after any other key.
TEST(StopNotice, EnterTypedAheadLeavesNothingAfterIt)
{
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/S");
    tree.file("T/S/b.txt");
    tree.file("T/a.txt");
    tree.seal();
    term::Terminal t;
    t.type("\r");
    ASSERT_TRUE(t.waitForOutput("\r\n")); // the terminal's echo, before the run
    t.start(spawn(tree, term::Out::Terminal));
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    std::vector<std::string> expected = {"",
                                         "",
                                         fileLine("b.txt", "T\\S\\"),
                                         "Recherche interrompue par l'utilisateur.",
                                         "",
                                         "1 file(s) found",
                                         ""};
    std::vector<std::string> screen = t.screen();
    screen.resize(expected.size());
    EXPECT_EQ(screen, expected) << t.dump();
    EXPECT_EQ(t.cursorRow(), 6) << t.dump();
}

// How an early end comes.
enum class Cause {
    Sigterm,
    Sigquit,
    ReaderGone,
    FailedWrite,
    CtrlZ
};

struct EarlyEnd {
    const char* label;
    Cause cause;
    const char* report; // the failed write's report shown on the screen, if any
};

void PrintTo(const EarlyEnd& c, std::ostream* os)
{
    *os << c.label;
}

class EarlyEnds : public testing::TestWithParam<EarlyEnd> { };

TEST_P(EarlyEnds, LeaveTheCursorAtTheStartOfAnEmptyRow)
{
    const EarlyEnd& c = GetParam();
    vt::Fixture tree;
    bigTree(tree, c.cause == Cause::FailedWrite ? 10 : 3000);
    term::Terminal t;
    bool jobControl = c.cause == Cause::CtrlZ;
    t.start(spawn(tree, c.cause == Cause::FailedWrite ? term::Out::DevFull : term::Out::Pipe,
                  jobControl));
    if (c.cause != Cause::FailedWrite) {
        // Held in a write with the status line on the screen.
        ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
        ASSERT_TRUE(t.waitForScreen("T\\")) << t.dump();
    }
    switch (c.cause) {
    case Cause::Sigterm:
        t.signal(SIGTERM);
        break;
    case Cause::Sigquit:
        t.signal(SIGQUIT);
        break;
    case Cause::ReaderGone:
        t.closePipe();
        break;
    case Cause::FailedWrite:
        break;
    case Cause::CtrlZ:
        t.type("\x1a");
        break;
    }
    if (c.cause == Cause::CtrlZ) {
        ASSERT_TRUE(t.waitStopped()) << t.dump();
        t.pump();
    } else {
        vt::Ending e = t.wait(false);
        // The status of a refused write, also when the reader went away.
        if (c.cause == Cause::ReaderGone || c.cause == Cause::FailedWrite) {
            EXPECT_TRUE(e.exited && e.code == 101) << vt::describe(e);
        }
    }
    int row = t.cursorRow();
    EXPECT_EQ(t.cursorCol(), 0) << t.dump();
    EXPECT_EQ(t.row(row), "") << t.dump();
    if (c.report) {
        ASSERT_GT(row, 0);
        EXPECT_EQ(t.row(row - 1), c.report) << t.dump();
    } else {
        // A reader that went away was the person's choice: no report.
        EXPECT_EQ(t.output().find("Runtime error"), std::string::npos) << t.dump();
    }
    EXPECT_EQ(t.output().find("file(s) found"), std::string::npos) << t.dump();
    if (c.cause == Cause::CtrlZ) {
        t.signal(SIGKILL);
        t.foreground();
        t.wait(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Pty, EarlyEnds,
                         testing::Values(EarlyEnd {"Sigterm", Cause::Sigterm, nullptr},
                                         EarlyEnd {"Sigquit", Cause::Sigquit, nullptr},
                                         EarlyEnd {"ReaderGone", Cause::ReaderGone, nullptr},
                                         EarlyEnd {"FailedWrite", Cause::FailedWrite,
                                                   "Runtime error 101 at 0001:0001."},
                                         EarlyEnd {"CtrlZ", Cause::CtrlZ, nullptr}),
                         vt::RowLabel());

// A signal sent to the whole job (`kill -TSTP %1`, `kill %1`, a shell's
// hang-up passed on to its jobs) reaches the run twice: directly, and by
// way of the process the shell waits for, which passes on what is sent to
// it. Each must act once: a stop passed on after the run has stopped
// already would stop it again as soon as `fg` continued it, and the job
// would need `fg` twice.
struct GroupSignal {
    const char* label;
    int signal;
};

void PrintTo(const GroupSignal& c, std::ostream* os)
{
    *os << c.label;
}

class GroupSignals : public testing::TestWithParam<GroupSignal> { };

TEST_P(GroupSignals, ActOnce)
{
    const GroupSignal& c = GetParam();
    vt::Fixture tree;
    bigTree(tree);
    const int ROUNDS = 10;
    for (int round = 0; round < ROUNDS; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        term::Terminal t;
        termios found = t.modes();
        t.start(spawn(tree, term::Out::Pipe, true));
        ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
        ASSERT_TRUE(t.waitForScreen("T\\")) << t.dump();
        kill(-getpgid(t.pid()), c.signal);
        if (c.signal == SIGTSTP) {
            ASSERT_TRUE(t.waitStopped()) << t.dump();
            t.foreground();
            // Continued, the run goes on to its end without stopping again.
            t.drainWhileWaiting = true;
            EXPECT_FALSE(t.waitStopped()) << "stopped again after fg";
        }
        vt::Ending e = t.wait();
        if (c.signal == SIGTSTP) {
            EXPECT_TRUE(e.exited && e.code == 0) << vt::describe(e);
            EXPECT_NE(t.output().find("3000 file(s) found"), std::string::npos) << t.dump();
        } else if (c.signal == SIGINT) {
            // One break: its ^C shown once.
            EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
            const std::string& out = t.output();
            size_t first = out.find("^C");
            EXPECT_NE(first, std::string::npos) << t.dump();
            EXPECT_EQ(out.find("^C", first + 1), std::string::npos) << vt::visible(out);
        } else {
            EXPECT_EQ(e.signal, c.signal) << vt::describe(e);
        }
        EXPECT_TRUE(term::sameModes(t.modes(), found));
    }
}

INSTANTIATE_TEST_SUITE_P(Pty, GroupSignals,
                         testing::Values(GroupSignal {"Sigtstp", SIGTSTP},
                                         GroupSignal {"Sigint", SIGINT},
                                         GroupSignal {"Sigterm", SIGTERM},
                                         GroupSignal {"Sighup", SIGHUP}),
                         vt::RowLabel());

// Every ending holds the terminal: once the run has begun to end, no thread
// takes its key mode again, so the terminal ends with the modes it had at
// start. Each end comes while the walk is entering directory after
// directory and drawing each on the status line (the walk would otherwise
// take its mode back at its next directory while the end is under way),
// on one thread and on the default threads, with vexil leading its
// terminal's session and as a shell's job. The race is narrow, so each row
// runs several times.
enum class Ender {
    Sigterm,
    Sighup,
    Sigquit,
    CtrlC,
    Key
};

struct HeldEnding {
    const char* label;
    Ender ender;
    bool oneThread;
    bool jobControl;
};

void PrintTo(const HeldEnding& c, std::ostream* os)
{
    *os << c.label;
}

// T\d0\ to T\d79\, each with 200 empty folders: a walk that lasts a few
// times the 20 ms between two status lines, so that it is still under way
// and drawing when the end comes. Made once.
const vt::Fixture& manyFolders()
{
    // Removed at the test program's exit.
    static vt::Fixture tree("vexil-folders");
    static bool made = (foldersOfFiles(tree, 80, 200, true), true);
    (void)made;
    return tree;
}

class HeldEndings : public testing::TestWithParam<HeldEnding> { };

TEST_P(HeldEndings, LeaveTheModesFoundWhileTheWalkDraws)
{
    const HeldEnding& c = GetParam();
    const vt::Fixture& tree = manyFolders();
    const int ROUNDS = 8;
    int rounds = 0;
    // A round whose walk ended before the end came (a loaded machine) shows
    // nothing of the race: its modes are checked all the same, and the
    // round is made again.
    for (int attempt = 0; attempt < 5 * ROUNDS && rounds < ROUNDS; attempt++) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        term::Terminal t;
        t.setModes(term::unusualModes(t.modes()));
        termios found = t.modes();
        term::Spawn s = spawn(tree, term::Out::File, c.jobControl);
        if (c.oneThread)
            s.env.push_back("VEXIL_THREADS=1");
        t.start(s);
        // The first status line has reached the screen: the walk is drawing.
        ASSERT_TRUE(t.waitForOutput("T\\")) << t.dump();
        int signal = 0;
        switch (c.ender) {
        case Ender::Sigterm:
            signal = SIGTERM;
            break;
        case Ender::Sighup:
            signal = SIGHUP;
            break;
        case Ender::Sigquit:
            signal = SIGQUIT;
            break;
        case Ender::CtrlC:
            t.type("\x03");
            break;
        case Ender::Key:
            t.type("x");
            break;
        }
        if (signal)
            t.signal(signal);
        vt::Ending e = t.wait();
        termios after = t.modes();
        EXPECT_TRUE(term::sameModes(after, found))
            << std::hex << "lflag " << after.c_lflag << " found " << found.c_lflag << ", iflag "
            << after.c_iflag << " found " << found.c_iflag;
        bool walkedToTheEnd = e.exited && e.code == 0 && c.ender != Ender::Key
            && t.output().find("0 file(s) found") != std::string::npos;
        if (walkedToTheEnd)
            continue;
        rounds++;
        if (signal) {
            ASSERT_EQ(e.signal, signal) << vt::describe(e);
        } else {
            ASSERT_TRUE(e.exited && e.code == (c.ender == Ender::CtrlC ? 255 : 0))
                << vt::describe(e);
        }
        // A signal or the break ends the run before its count; a key gets
        // the notice.
        if (c.ender == Ender::Key)
            EXPECT_NE(t.output().find("Recherche interrompue"), std::string::npos) << t.dump();
        else
            EXPECT_EQ(t.output().find("file(s) found"), std::string::npos) << t.dump();
    }
    ASSERT_EQ(rounds, ROUNDS) << "the walk ended before the end came too often";
}

INSTANTIATE_TEST_SUITE_P(
    Pty, HeldEndings,
    testing::Values(HeldEnding {"SigtermLeaderOneThread", Ender::Sigterm, true, false},
                    HeldEnding {"SigtermLeader", Ender::Sigterm, false, false},
                    HeldEnding {"SigtermJobOneThread", Ender::Sigterm, true, true},
                    HeldEnding {"SigtermJob", Ender::Sigterm, false, true},
                    HeldEnding {"SighupLeaderOneThread", Ender::Sighup, true, false},
                    HeldEnding {"SighupLeader", Ender::Sighup, false, false},
                    HeldEnding {"SighupJobOneThread", Ender::Sighup, true, true},
                    HeldEnding {"SighupJob", Ender::Sighup, false, true},
                    HeldEnding {"SigquitLeaderOneThread", Ender::Sigquit, true, false},
                    HeldEnding {"SigquitLeader", Ender::Sigquit, false, false},
                    HeldEnding {"SigquitJobOneThread", Ender::Sigquit, true, true},
                    HeldEnding {"SigquitJob", Ender::Sigquit, false, true},
                    HeldEnding {"CtrlCLeaderOneThread", Ender::CtrlC, true, false},
                    HeldEnding {"CtrlCLeader", Ender::CtrlC, false, false},
                    HeldEnding {"CtrlCJobOneThread", Ender::CtrlC, true, true},
                    HeldEnding {"CtrlCJob", Ender::CtrlC, false, true},
                    HeldEnding {"KeyLeaderOneThread", Ender::Key, true, false},
                    HeldEnding {"KeyLeader", Ender::Key, false, false},
                    HeldEnding {"KeyJobOneThread", Ender::Key, true, true},
                    HeldEnding {"KeyJob", Ender::Key, false, true}),
    vt::RowLabel());

// In the background the run draws nothing of its walk; brought to the
// foreground, it shows the next directory it enters.
TEST(Background, NoStatusLineUntilBroughtToTheForeground)
{
    vt::Fixture tree;
    tree.dir("T");
    for (const char* d : {"P", "Q"}) {
        tree.dir(std::string("T/") + d);
        for (int i = 0; i < 3000; i++)
            tree.file(std::string("T/") + d + "/f" + std::to_string(10000 + i) + ".txt");
    }
    tree.seal();
    std::vector<std::string> order = vt::readdirOrder(tree.path("T"), vt::Dots::Dropped);
    ASSERT_EQ(order.size(), 2u);
    term::Terminal t;
    term::Spawn s = spawn(tree, term::Out::Pipe, true);
    s.background = true;
    t.start(s);
    ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
    t.pump();
    EXPECT_EQ(t.output().find("T\\"), std::string::npos) << vt::visible(t.output());
    EXPECT_EQ(t.output().find("\x1b[K"), std::string::npos) << vt::visible(t.output());
    // What `fg` does to a job running in the background: the terminal
    // given to it, and SIGCONT (here after a stop, as the stand-in for the
    // shell acts on stopped jobs).
    t.signal(SIGSTOP);
    ASSERT_TRUE(t.waitStopped()) << t.dump();
    t.foreground();
    // Read on only once the job holds the terminal.
    pid_t group = getpgid(t.pid());
    for (int i = 0; i < 10000 && t.foregroundGroup() != group; i++)
        term::napMs(1);
    ASSERT_EQ(t.foregroundGroup(), group);
    // Read slowly: the walk's write waits for the reader past the turn of
    // the next status line.
    EXPECT_TRUE(t.readSlowlyUntil("T\\" + order[1] + "\\\x1b[K\r")) << vt::visible(t.output());
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    const std::string& out = t.output();
    EXPECT_EQ(out.find("T\\" + order[0] + "\\"), std::string::npos) << vt::visible(out);
    EXPECT_NE(out.find("T\\" + order[1] + "\\\x1b[K\r"), std::string::npos) << vt::visible(out);
    EXPECT_NE(out.find("6000 file(s) found"), std::string::npos) << vt::visible(out);
}

// Started in the background and brought to the foreground by `fg`, which
// sends no signal to a job that is running: the run takes the keyboard
// when it finds itself in the foreground, and a key stops it.
TEST(Background, BroughtForwardWithoutASignalTakesTheKeys)
{
    vt::Fixture tree;
    foldersOfFiles(tree, 40, 100);
    term::Terminal t;
    termios before = t.modes();
    term::Spawn s = spawn(tree, term::Out::Pipe, true);
    s.background = true;
    t.start(s);
    ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
    t.bringRunningJobForward();
    pid_t group = getpgid(t.pid());
    for (int i = 0; i < 10000 && t.foregroundGroup() != group; i++)
        term::napMs(1);
    ASSERT_EQ(t.foregroundGroup(), group);
    // The run goes on as its reader takes the listing, and at the next
    // status line it draws switches the terminal to its keys. The reader
    // takes a little at a time, so that the walk is still under way when
    // a status line is next due (they come at most one each 20 ms).
    bool keys = false;
    for (int i = 0; i < 10000 && !keys; i++) {
        t.drainPipe(2048);
        termios m = t.modes();
        keys = !(m.c_lflag & (ICANON | ECHO));
        if (!keys)
            term::napMs(1);
    }
    ASSERT_TRUE(keys) << t.dump();
    t.type("x");
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_NE(t.output().find("Recherche interrompue par l'utilisateur."), std::string::npos)
        << t.dump();
    EXPECT_LT(std::count(t.piped().begin(), t.piped().end(), '\n'), 4000);
    termios after = t.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// Stopped by Ctrl-Z and continued in the background by `bg`: nothing of the
// walk is drawn after the stop, not even status lines held for a moment
// before it; the count still comes.
TEST(Background, ContinuedByBgDrawsNoStatusLine)
{
    // Enough folders that the walk is still entering them when it stops.
    vt::Fixture tree;
    foldersOfFiles(tree, 20, 1000, true);
    term::Terminal t;
    term::Spawn s = spawn(tree, term::Out::File, true);
    t.start(s);
    // The first status line: the walk is under way.
    ASSERT_TRUE(t.waitForOutput("T\\")) << t.dump();
    t.type("\x1a");
    ASSERT_TRUE(t.waitStopped()) << t.dump();
    t.pump();
    size_t stop = t.output().size();
    t.continueInBackground();
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    std::string after = t.output().substr(stop);
    EXPECT_EQ(after.find("T\\"), std::string::npos) << vt::visible(after);
    EXPECT_EQ(after.find("\x1b[K"), std::string::npos) << vt::visible(after);
    EXPECT_NE(after.find("\r\n0 file(s) found"), std::string::npos) << vt::visible(after);
}

// A pager that takes the terminal during the run (its own modes set) owns
// the screen too: no status line is drawn over what it shows.
TEST(Pager, TakingTheTerminalStopsTheStatusLines)
{
    vt::Fixture tree;
    foldersOfFiles(tree, 20, 200);
    term::Terminal t;
    t.start(spawn(tree, term::Out::Pipe));
    ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !(m.c_lflag & ICANON); }));
    // What a pager does on starting: modes of its own.
    termios pager = t.modes();
    pager.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    pager.c_cc[VMIN] = 1;
    pager.c_cc[VTIME] = 1;
    t.setModes(pager);
    t.pump();
    size_t taken = t.output().size();
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    std::string after = t.output().substr(taken);
    EXPECT_EQ(after.find("T\\d"), std::string::npos) << vt::visible(after);
    EXPECT_NE(after.find("4000 file(s) found"), std::string::npos) << vt::visible(after);
}

} // namespace
