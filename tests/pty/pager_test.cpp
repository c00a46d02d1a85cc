// vexil and a pager on one terminal: `vexil ... | less` with real less, in
// both start orders (each forced by holding one side back until the other
// has the terminal), and `vexil ... | grep`, where the keys stay vexil's.
// The whole listing reaches the pager, less never quits by itself, its keys
// do not stop vexil (nor are they thrown away when the run ends), and after
// `q` the terminal's modes are the ones found before the pipeline.
#include "cases.h"
#include "fixture.h"
#include "terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

const std::string NOTICE = "Recherche interrompue par l'utilisateur.";
const int FILES = 3000;

std::string padLeft(const std::string& s, size_t width)
{
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void touch(const std::string& path)
{
    std::ofstream(path).put('\n');
}

// T\ holds FILES empty files: a listing far larger than a pipe, so vexil
// waits on the pager for most of its run.
struct Fixture {
    vt::Fixture tree;
    std::string expected; // the whole listing, as the pager must get it
    Fixture()
    {
        tree.dir("T");
        for (int i = 0; i < FILES; i++)
            tree.file("T/f" + std::to_string(10000 + i) + ".txt");
        tree.seal();
        for (const std::string& name : vt::readdirOrder(tree.path("T"), vt::Dots::Dropped))
            expected += padLeft(name, 12) + " " + padLeft("0", 8)
                + "    A  2/01/2020  3:04 T\\\r\n";
    }
    std::string at(const std::string& rel) const { return tree.root + "-" + rel; }
};

// The pipeline under bash, vexil's own status kept in a file. `left` and
// `right` are the two sides; `go` is the file that lets the held side start.
term::Spawn pipeline(const Fixture& fx, const std::string& left, const std::string& right)
{
    term::Spawn s;
    s.argv = {"/bin/bash", "-c",
              left + " | " + right + "; echo ${PIPESTATUS[0]} >'" + fx.at("rc") + "'"};
    s.cwd = fx.tree.root;
    s.env.push_back("LESSHISTFILE=-");
    s.env.push_back("HOME=" + fx.tree.root);
    return s;
}

std::string vexil()
{
    return std::string("'") + VEXIL_PROGRAM + "' 'T\\*.TXT'";
}

std::string heldUntilGo(const Fixture& fx, const std::string& command)
{
    return "{ while [ ! -e '" + fx.at("go") + "' ]; do sleep 0.01; done; exec " + command + "; }";
}

std::string less(const Fixture& fx)
{
    return "less -o '" + fx.at("log") + "'";
}

bool canonical(const termios& m)
{
    return (m.c_lflag & ICANON) != 0;
}

// The pager at work: a page on, then to the end, where less shows (END)
// once vexil has closed the pipe; then q.
void pageThroughAndQuit(term::Terminal& t)
{
    t.type(" ");
    t.type("G");
    ASSERT_TRUE(t.waitForScreen("(END)")) << t.dump();
    t.type("q");
}

void expectPagerGotItAll(const Fixture& fx, term::Terminal& t, const termios& before)
{
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e) << t.dump();
    EXPECT_EQ(readFile(fx.at("rc")), "0\n");
    std::string log = readFile(fx.at("log"));
    EXPECT_EQ(log.size(), fx.expected.size());
    EXPECT_TRUE(log == fx.expected) << "the pager's input differs from the listing";
    EXPECT_EQ(t.output().find(NOTICE), std::string::npos) << "the pager's keys stopped vexil";
    EXPECT_TRUE(term::sameModes(t.modes(), before)) << "the terminal is not as before the pipeline";
}

TEST(Pager, StartedAfterVexil)
{
    Fixture fx;
    term::Terminal t;
    termios before = t.modes();
    t.start(pipeline(fx, vexil(), heldUntilGo(fx, less(fx))));
    // vexil has the terminal in its mode, and waits on the full pipe.
    ASSERT_TRUE(t.waitForScreen("T\\")) << t.dump();
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !canonical(m); }));
    termios runModes = t.modes();
    touch(fx.at("go"));
    // less takes the terminal, keeping vexil's modes to put back at its end.
    ASSERT_TRUE(t.waitForModes([&](const termios& m) { return !term::sameModes(m, runModes); }));
    ASSERT_TRUE(t.waitForScreen(":")) << t.dump();
    pageThroughAndQuit(t);
    expectPagerGotItAll(fx, t, before);
    // The count comes once the pager has given the screen back (left its
    // own), where a person sees it, and no status line is left below it.
    const std::string& out = t.output();
    size_t back = out.rfind("\x1b[?1049l");
    ASSERT_NE(back, std::string::npos) << vt::visible(out);
    EXPECT_NE(out.find("3000 file(s) found", back), std::string::npos) << t.dump();
    EXPECT_NE(t.screen()[t.cursorRow() - 1], "") << t.dump();
    for (const std::string& row : t.screen())
        EXPECT_EQ(row.find("T\\"), std::string::npos) << t.dump();
}

// A pager that dies without putting the terminal back (killed), in a
// script: the shell shares the run's process group, so that alone says
// nothing of the pager. The run ends, and the terminal is as before.
TEST(Pager, KilledLeavesTheTerminalAsBefore)
{
    Fixture fx;
    term::Terminal t;
    termios before = t.modes();
    std::string pid = fx.at("pid");
    t.start(pipeline(fx, vexil(),
                     heldUntilGo(fx, "sh -c 'echo $$ >\"" + pid + "\"; exec " + less(fx) + "'")));
    // vexil first, as after it the modes it found are the ones before the
    // pipeline (a pager that came first had set its own already).
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !canonical(m); }));
    termios runModes = t.modes();
    touch(fx.at("go"));
    ASSERT_TRUE(t.waitForModes([&](const termios& m) { return !term::sameModes(m, runModes); }));
    ASSERT_TRUE(t.waitForScreen(":")) << t.dump();
    ASSERT_GT(atoi(readFile(pid).c_str()), 0);
    kill(atoi(readFile(pid).c_str()), SIGKILL);
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e) << t.dump();
    EXPECT_EQ(readFile(fx.at("rc")), "101\n");
    EXPECT_TRUE(term::sameModes(t.modes(), before)) << "the terminal is left in the pager's modes";
}

TEST(Pager, StartedBeforeVexil)
{
    Fixture fx;
    term::Terminal t;
    termios before = t.modes();
    t.start(pipeline(fx, heldUntilGo(fx, vexil()), less(fx)));
    // less has the terminal; vexil finds it so and leaves it to less.
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !canonical(m); }));
    termios pagerModes = t.modes();
    touch(fx.at("go"));
    ASSERT_TRUE(t.waitForScreen(":")) << t.dump();
    EXPECT_TRUE(term::sameModes(t.modes(), pagerModes));
    pageThroughAndQuit(t);
    expectPagerGotItAll(fx, t, before);
}

// Endings off the main thread while a pager has the terminal: Ctrl-C while
// the run is held where the break cannot reach its main thread (as in a
// call to a file server that stopped answering), which the signal thread
// ends a moment later, and SIGTERM, which it ends at once. Keys typed
// meanwhile for the pager are its own, not thrown away with the run's. The
// pager reads them only once its input has ended (the run's end), so that
// any the run threw away are missing, and then puts back the modes it found
// when it started, the run's own: after it the terminal must be as it was
// before the pipeline all the same.
struct OffMainEnd {
    const char* label;
    bool byBreak; // Ctrl-C, else SIGTERM sent to the process the shell started
    const char* status;
};

void PrintTo(const OffMainEnd& c, std::ostream* os)
{
    *os << c.label;
}

class PagerOffMainEnd : public ::testing::TestWithParam<OffMainEnd> { };

TEST_P(PagerOffMainEnd, LeavesThePagersKeysAndTheTerminalAsBefore)
{
    const OffMainEnd& c = GetParam();
    Fixture fx;
    term::Terminal t;
    // NOFLSH: the kernel keeps what is typed on Ctrl-C.
    t.setModes(term::unusualModes(t.modes()));
    termios before = t.modes();
    std::ofstream(fx.at("pager.sh")) << "trap '' INT\n"
                                        "saved=$(stty -g </dev/tty)\n"
                                        "stty -icanon -echo icrnl min 1 time 0 </dev/tty\n"
                                        "cat >/dev/null\n"
                                        "stty min 0 time 0 </dev/tty\n"
                                        "keys=$(dd if=/dev/tty bs=64 count=1 2>/dev/null)\n"
                                        "stty \"$saved\" </dev/tty\n"
                                        "echo \"pager read [$keys]\"\n";
    std::string pid = fx.at("pid");
    t.start(pipeline(fx, "sh -c 'echo $$ >\"" + pid + "\"; exec " + PLATFORM_DRIVER + " end-hold'",
                     heldUntilGo(fx, "sh '" + fx.at("pager.sh") + "'")));
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !canonical(m); }));
    termios runModes = t.modes();
    touch(fx.at("go"));
    ASSERT_TRUE(t.waitForModes([&](const termios& m) { return !term::sameModes(m, runModes); }));
    if (c.byBreak) {
        t.type("\x03jk");
    } else {
        t.type("jk");
        ASSERT_GT(atoi(readFile(pid).c_str()), 0);
        kill(atoi(readFile(pid).c_str()), SIGTERM);
    }
    ASSERT_TRUE(t.waitForScreen("pager read [")) << t.dump();
    EXPECT_TRUE(t.waitForScreen("pager read [jk]")) << t.dump();
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e) << t.dump();
    EXPECT_EQ(readFile(fx.at("rc")), std::string(c.status) + "\n") << "not ended as asked";
    EXPECT_TRUE(term::sameModes(t.modes(), before))
        << "the terminal is left in the run's modes, which the pager put back";
}

INSTANTIATE_TEST_SUITE_P(Pager, PagerOffMainEnd,
                         ::testing::Values(OffMainEnd {"BreakBySignalThread", true, "255"},
                                           OffMainEnd {"Sigterm", false, "143"}),
                         vt::RowLabel());

// A reader that leaves the terminal alone: a key still stops vexil.
TEST(Pager, WithGrepAKeyStillStopsVexil)
{
    Fixture fx;
    term::Terminal t;
    termios before = t.modes();
    t.start(pipeline(fx, vexil(), heldUntilGo(fx, "grep -c txt")));
    ASSERT_TRUE(t.waitForScreen("T\\")) << t.dump();
    ASSERT_TRUE(t.waitForModes([](const termios& m) { return !canonical(m); }));
    // Taken at once or once grep reads: vexil stops either way, since the
    // listing is far larger than the pipe and its own buffer.
    t.type("x");
    touch(fx.at("go"));
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(readFile(fx.at("rc")), "0\n");
    EXPECT_NE(t.output().find(NOTICE), std::string::npos) << t.dump();
    EXPECT_TRUE(term::sameModes(t.modes(), before));
    EXPECT_FALSE(exists(fx.at("log")));
}

} // namespace
