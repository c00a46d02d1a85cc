// The harness itself, with the shell as the program: that /dev/tty is the
// test's terminal whatever standard output is, that the screen shows what a
// terminal would, that modes and typed input left behind are read back, and
// that a job really stops on Ctrl-Z and continues.
#include "fixture.h"
#include "terminal.h"

#include <signal.h>

#include <gtest/gtest.h>

namespace {

term::Spawn shell(const std::string& script)
{
    term::Spawn s;
    s.argv = {"/bin/sh", "-c", script};
    return s;
}

TEST(Harness, TerminalIsTheControllingTerminalWhateverStdoutIs)
{
    vt::Fixture tree;
    term::Terminal t;
    term::Spawn s = shell("printf 'to file' ; printf 'ab\\r\\ncd\\033[2;1Hxy' >/dev/tty");
    s.out = term::Out::File;
    s.outPath = tree.path("out");
    t.start(s);
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited) << vt::describe(e);
    EXPECT_EQ(t.row(0), "ab") << t.dump();
    EXPECT_EQ(t.row(1), "xy") << t.dump();
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorCol(), 2);
    EXPECT_EQ(t.output().find("to file"), std::string::npos);
}

TEST(Harness, ModesAndLeftoverInputReadBack)
{
    term::Terminal t;
    termios before = t.modes();
    ASSERT_TRUE(before.c_lflag & ICANON);
    // Typed ahead in canonical mode, no line end: still waiting afterwards.
    t.type("ab");
    ASSERT_TRUE(t.waitForOutput("ab")); // the line discipline's echo
    t.start(shell("stty -icanon -echo min 1; echo done"));
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e) << t.dump();
    EXPECT_TRUE(t.waitForScreen("done"));
    EXPECT_FALSE(t.modes().c_lflag & ICANON);
    EXPECT_FALSE(t.modes().c_lflag & ECHO);
    EXPECT_EQ(t.takeLeftoverInput(), "ab");
    EXPECT_EQ(t.takeLeftoverInput(), "");
}

TEST(Harness, JobStopsOnCtrlZAndContinues)
{
    term::Terminal t;
    term::Spawn s = shell("echo ready; read line; echo got $line");
    s.jobControl = true;
    t.start(s);
    ASSERT_TRUE(t.waitForScreen("ready")) << t.dump();
    t.type("\x1a"); // Ctrl-Z
    ASSERT_TRUE(t.waitStopped()) << t.dump();
    t.foreground();
    t.type("xyz\r");
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e) << t.dump();
    EXPECT_TRUE(t.waitForScreen("got xyz")) << t.dump();
}

TEST(Harness, SignalEndsTheProgram)
{
    term::Terminal t;
    t.start(shell("echo ready; read line"));
    ASSERT_TRUE(t.waitForScreen("ready"));
    t.signal(SIGTERM);
    vt::Ending e = t.wait();
    EXPECT_EQ(e.signal, SIGTERM) << vt::describe(e);
}

} // namespace
