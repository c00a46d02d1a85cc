// Status lines at the terminal's pace, and what the console writes while the
// run does not hold the terminal: a walk of thousands of directories draws
// only as many status lines as a screen can show (the first at once), a run
// in the background writes nothing on the terminal until it comes forward,
// and a hang-up under nohup leaves standard error only the program's own
// texts.
//
// Nothing waits for a time: the bound on status lines is the run's own
// length as the test saw it from outside, so a slower run is allowed more.
#include "cases.h"
#include "fixture.h"
#include "statuslines.h"
#include "terminal.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

std::string asSent(const std::string& bytes)
{
    std::string s;
    for (char c : bytes)
        s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

// T\ holds `dirs` empty folders: a walk that enters a directory every few
// microseconds.
void manyFolders(vt::Fixture& tree, int dirs)
{
    tree.dir("T");
    for (int d = 0; d < dirs; d++)
        tree.dir("T/d" + std::to_string(10000 + d));
    tree.seal();
}

struct Threads {
    const char* label;
    const char* threads;
    // Before it waits for a worker's reading (a wait of 2 ms at least), the
    // walk also shows the directory it waits in: one more line per 2 ms.
    long long msPerWait; // 0: no workers
};

void PrintTo(const Threads& c, std::ostream* os)
{
    *os << c.label;
}

class Pace : public testing::TestWithParam<Threads> { };

// 4,000 directories, each of which the walk shows on the status line: on
// a terminal, only the first at once and then at most one every 20 ms (a
// coarse clock may make a turn come some milliseconds early, hence 15 ms in
// the bound), in the walk's order; the rest of the console as ever.
TEST_P(Pace, StatusLinesGoAtTheTerminalsPace)
{
    vt::Fixture tree;
    const int dirs = 4000;
    manyFolders(tree, dirs);
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.env.push_back(std::string("VEXIL_THREADS=") + GetParam().threads);
    long long started = term::nowMs();
    t.start(s);
    vt::Ending e = t.wait();
    long long took = term::nowMs() - started;
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);

    vt::StatusSplit split = vt::splitStatusLines(t.output());
    EXPECT_EQ(vt::visible(split.rest),
              vt::visible(asSent("\r\n") + "\x1b[K" + asSent("\r\n0 file(s) found\r\n")));
    std::vector<std::string> walked = {"T\\"};
    for (const std::string& d : vt::readdirOrder(tree.path("T"), vt::Dots::Dropped))
        walked.push_back("T\\" + d + "\\");
    EXPECT_EQ(vt::drawnFrom(split.lines, walked), "");
    long long most = took / 15 + 2 + (GetParam().msPerWait ? took / GetParam().msPerWait : 0);
    EXPECT_LE(static_cast<long long>(split.lines.size()), most)
        << split.lines.size() << " status lines in " << took << " ms";
}

INSTANTIATE_TEST_SUITE_P(Pty, Pace,
                         testing::Values(Threads {"OneThread", "1", 0}, Threads {"Default", "", 2}),
                         vt::RowLabel());

// With the listing in a pipe whose reader keeps up with nothing (a pipe of
// 4 KiB: every flush of the listing waits for it), the status lines keep
// the same pace: a status line waiting is drawn at its turn, not before
// each write that will wait.
TEST(Pace, HoldsAgainstAReaderThatMakesEveryWriteWait)
{
    vt::Fixture tree;
    tree.dir("T");
    for (int d = 0; d < 300; d++) {
        tree.dir("T/d" + std::to_string(1000 + d));
        for (int f = 0; f < 100; f++)
            tree.file("T/d" + std::to_string(1000 + d) + "/f" + std::to_string(10000 + f) + ".txt");
    }
    tree.seal();
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.out = term::Out::Pipe;
    s.pipeSize = 4096;
    long long started = term::nowMs();
    t.start(s);
    vt::Ending e = t.wait();
    long long took = term::nowMs() - started;
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    vt::StatusSplit split = vt::splitStatusLines(t.output());
    EXPECT_NE(split.lines.size(), 0u);
    EXPECT_LE(static_cast<long long>(split.lines.size()), took / 15 + 2)
        << split.lines.size() << " status lines in " << took << " ms";
}

// On a terminal of two rows the bottom row cannot be kept (a region of one
// row is refused): with another program of the pipeline free to write
// anywhere, no status line is drawn and no region set.
TEST(Pace, NoStatusLineBesideAPipelineOnTwoRows)
{
    vt::Fixture tree;
    manyFolders(tree, 2000);
    for (int rows : {2, 1}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        term::Terminal t(rows, 80);
        term::Spawn s;
        s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
        s.cwd = tree.root;
        s.out = term::Out::Pipe;
        t.start(s);
        vt::Ending e = t.wait();
        ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
        // Exactly the program's own texts: no status line, no region.
        EXPECT_EQ(vt::visible(t.output()),
                  vt::visible(asSent("\r\n") + "\x1b[K" + asSent("\r\n0 file(s) found\r\n")));
    }
}

// Started with `&`: the opening line break too waits until the run comes to
// the foreground, so the shell's prompt is not pushed off its line.
TEST(Background, TheOpeningLineBreakWaitsForTheForeground)
{
    vt::Fixture tree;
    tree.dir("T");
    for (int i = 0; i < 3000; i++)
        tree.file("T/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.out = term::Out::Pipe;
    s.pipeSize = 4096;
    s.jobControl = true;
    s.background = true;
    t.start(s);
    // Held in a write to the pipe, well into the walk.
    ASSERT_TRUE(t.waitHeldInWrite()) << t.dump();
    t.pump();
    EXPECT_EQ(vt::visible(t.output()), "");
    t.bringRunningJobForward();
    pid_t group = getpgid(t.pid());
    for (int i = 0; i < 10000 && t.foregroundGroup() != group; i++)
        term::napMs(1);
    ASSERT_EQ(t.foregroundGroup(), group);
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    const std::string& out = t.output();
    EXPECT_EQ(out.compare(0, 3, asSent("\r\n")), 0) << vt::visible(out);
    std::vector<std::string> top = t.screen();
    top.resize(4);
    EXPECT_EQ(top, (std::vector<std::string> {"", "", "3000 file(s) found", ""})) << t.dump();
}

// Under nohup the terminal goes away while status lines are drawn: the
// console moves to standard error, which gets the program's own texts and
// nothing of the status lines (no carriage return of theirs either).
TEST(Hangup, UnderNohupStandardErrorGetsOnlyTheProgramsOwnTexts)
{
    vt::Fixture tree;
    manyFolders(tree, 6000);
    for (int round = 0; round < 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        vt::RunSpec r;
        r.program = PTYRUN_PATH;
        // Held at its 40th reading, well after its first status line and
        // long before its end, whatever the machine's load: the hang-up then
        // comes in the middle of the walk. One thread, so that the walk
        // makes the readings itself.
        r.args = {"--at-read", "40",    "--hangup",    "--stdout", tree.root + "-listing",
                  "--",        "nohup", VEXIL_PROGRAM, "T\\*.*"};
        r.env = {"VEXIL_THREADS=1"};
        r.cwd = tree.root;
        // A log file, as nohup's users keep one.
        r.err = {vt::Io::File, tree.root + "-log", -1};
        vt::RunResult got = vt::run(r);
        got.err = vt::readFile(tree.root + "-log");
        ASSERT_TRUE(got.exited && got.code == 0) << vt::describe(got) << vt::visible(got.err);
        std::string listing = vt::readFile(tree.root + "-listing");
        size_t lines = 0;
        for (size_t at = 0; (at = listing.find("\r\n", at)) != std::string::npos; at += 2)
            lines++;
        // The terminal took the opening line break; standard error the rest.
        EXPECT_EQ(vt::visible(got.err),
                  vt::visible("\r\n" + std::to_string(lines) + " file(s) found\r\n"));
    }
}

} // namespace
