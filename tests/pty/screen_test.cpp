// vexil on a terminal, as the person at it sees it: the screen drawn by a
// terminal emulator after a run, keys typed ahead and during the walk, the
// break, Ctrl-Z, a resize, names that hold escape sequences, and the
// terminal's modes and input queue after every way the run can end.
//
// Each test makes the walk's timing irrelevant: keys are typed (and echoed
// by the terminal) before the program starts, or the walk is held in a write
// to a standard output pipe that the test has not read yet.
#include "cases.h"
#include "fixture.h"
#include "statuslines.h"
#include "terminal.h"

#include <signal.h>
#include <string.h>

#include <gtest/gtest.h>

namespace {

const std::string NOTICE = "Recherche interrompue par l'utilisateur.";

std::string padLeft(const std::string& s, size_t width)
{
    return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// The listing line of a file made by vt::Fixture (archive, fixed time), with
// its name as the screen shows it.
std::string fileLine(const std::string& shownName, size_t size, const std::string& dir)
{
    return padLeft(shownName, 12) + " " + padLeft(std::to_string(size), 8) + "    A"
        + "  2/01/2020  3:04 " + dir;
}

// A terminal in unusual modes, and what the run must leave as it found.
struct Session {
    term::Terminal t;
    termios before;
    int flagsBefore;

    explicit Session(int rows = 24, int cols = 80) : t(rows, cols)
    {
        t.setModes(term::unusualModes(t.modes()));
        before = t.modes();
        flagsBefore = t.fileFlags();
    }

    void start(const vt::Fixture& tree, const std::string& argument,
               term::Out out = term::Out::Terminal, bool jobControl = false)
    {
        term::Spawn s;
        s.argv = {VEXIL_PROGRAM, argument};
        s.cwd = tree.root;
        s.out = out;
        s.outPath = tree.root + "-listing";
        s.pipeSize = 4096;
        s.jobControl = jobControl;
        t.start(s);
    }

    // Types keys before the program starts and waits for the terminal's echo.
    void typeAhead(const std::string& keys, const std::string& echo)
    {
        t.type(keys);
        ASSERT_TRUE(t.waitForOutput(echo)) << vt::visible(t.output());
    }

    // The terminal as the run found it: modes, file flags, nothing typed left.
    void expectTerminalAsFound()
    {
        EXPECT_TRUE(term::sameModes(t.modes(), before));
        EXPECT_EQ(t.fileFlags(), flagsBefore);
        EXPECT_EQ(vt::visible(t.takeLeftoverInput()), "");
    }

    std::vector<std::string> top(size_t rows) const
    {
        std::vector<std::string> s = t.screen();
        s.resize(rows);
        return s;
    }
};

std::vector<std::string> rows(std::initializer_list<std::string> r)
{
    return r;
}

// T\ holds a.txt and the subdirectory S\ with b.txt, so a walk shows two
// status lines and lists S's match before T's.
void smallTree(vt::Fixture& tree)
{
    tree.dir("T");
    tree.dir("T/S");
    tree.file("T/a.txt", 5);
    tree.file("T/S/b.txt", 2);
    tree.file("T/notes.doc", 1);
    tree.seal();
}

// T\ holds `count` matches: enough to fill the program's listing buffer and
// the 4 KiB pipe many times over, so a run with its listing in an unread
// pipe is held in a write while listing T.
void bigTree(vt::Fixture& tree, int count = 3000)
{
    tree.dir("T");
    for (int i = 0; i < count; i++)
        tree.file("T/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
}

int lineCount(const std::string& bytes)
{
    int n = 0;
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2)
        n++;
    return n;
}

TEST(Screen, NoMatchShowsTheEmptyLineAClearedStatusLineAndTheSummary)
{
    vt::Fixture tree;
    smallTree(tree);
    Session s;
    s.start(tree, "T\\*.XYZ");
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(s.top(4), rows({"", "", "0 file(s) found", ""})) << s.t.dump();
    EXPECT_EQ(s.t.cursorRow(), 3);
    EXPECT_EQ(s.t.cursorCol(), 0);
    // The first directory was on the status line at once; the other at most
    // once after it (status lines go at the terminal's pace).
    const std::string& out = s.t.output();
    EXPECT_EQ(vt::drawnFrom(vt::splitStatusLines(out).lines, {"T\\", "T\\S\\"}), "")
        << vt::visible(out);
    s.expectTerminalAsFound();
}

TEST(Screen, ListingLinesTakeThePlaceOfTheStatusLine)
{
    vt::Fixture tree;
    smallTree(tree);
    Session s;
    s.start(tree, "T\\*.TXT");
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(s.top(6),
              rows({"", fileLine("b.txt", 2, "T\\S\\"), fileLine("a.txt", 5, "T\\"), "",
                    "2 file(s) found", ""}))
        << s.t.dump();
    s.expectTerminalAsFound();
}

TEST(Screen, WithTheListingInAFileTheScreenShowsOnlyTheFrame)
{
    vt::Fixture tree;
    smallTree(tree);
    Session s;
    s.start(tree, "T\\*.TXT", term::Out::File);
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(s.top(4), rows({"", "", "2 file(s) found", ""})) << s.t.dump();
    s.expectTerminalAsFound();
}

// Keys typed before the walk starts stop it at its first key test, after
// the first listed line; each is written back and backed over, and the
// clearing of the line leaves nothing of them.
struct TypedAhead {
    const char* label;
    std::string keys;
    std::string echo; // as the terminal echoed them before the run
    std::string writtenBack;
};

void PrintTo(const TypedAhead& c, std::ostream* os)
{
    *os << c.label;
}

// Bytes as the terminal receives them: its output processing turns each
// line feed into CR LF.
std::string asSent(const std::string& bytes)
{
    std::string s;
    for (char c : bytes)
        s += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return s;
}

class KeysTypedAhead : public testing::TestWithParam<TypedAhead> { };

TEST_P(KeysTypedAhead, StopTheWalkAndAreAllTaken)
{
    const TypedAhead& c = GetParam();
    vt::Fixture tree;
    smallTree(tree);
    Session s;
    s.typeAhead(c.keys, c.echo);
    s.start(tree, "T\\*.TXT");
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(s.top(6),
              rows({c.echo, fileLine("b.txt", 2, "T\\S\\"), NOTICE, "", "1 file(s) found", ""}))
        << s.t.dump();
    std::string tail = asSent(NOTICE + "\x1b[K\r\n" + c.writtenBack
                              + "\x1b[K\r\n1 file(s) found\r\n");
    const std::string& out = s.t.output();
    EXPECT_TRUE(out.size() >= tail.size()
                && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
        << vt::visible(out);
    s.expectTerminalAsFound();
}

// A stop seen as a subdirectory with no match returns: the notice takes the
// place of that directory's longer status text, and nothing of it is left.
TEST(Notice, ClearsTheStatusLineItReplaces)
{
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/a-directory-name-longer-than-the-notice-itself");
    tree.seal();
    Session s;
    s.typeAhead("k", "k");
    s.start(tree, "T\\*.TXT");
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(s.top(5), rows({"k", NOTICE, "", "0 file(s) found", ""})) << s.t.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Pty, KeysTypedAhead,
    testing::Values(TypedAhead {"OneKey", "x", "x", "x\b"},
                    TypedAhead {"SeveralKeys", "abc", "abc", "a\bb\bc\b"},
                    // Cursor and function keys come back as 0 and the scan code; the 0
                    // and a scan code that is no printable character show as '?'.
                    TypedAhead {"CursorUp", "\x1b[A", "^[[A", "?\bH\b"},
                    TypedAhead {"CursorLeftApplicationMode", "\x1bOD", "^[OD", "?\bK\b"},
                    TypedAhead {"F1", "\x1bOP", "^[OP", "?\b;\b"},
                    TypedAhead {"F12", "\x1b[24~", "^[[24~", "?\b?\b"},
                    TypedAhead {"Delete", "\x1b[3~", "^[[3~", "?\bS\b"},
                    TypedAhead {"LoneEscape", "\x1b", "^[", "?\b"},
                    // A sequence outside the table comes byte by byte.
                    TypedAhead {"UnknownSequence", "\x1b[Z", "^[[Z", "?\b[\bZ\b"},
                    TypedAhead {"KeysAndAnArrow", "q\x1b[Bz", "q^[[Bz", "q\b?\bP\bz\b"}),
    vt::RowLabel());

TEST(Screen, KeyDuringALongListingStopsAfterTheLineBeingWritten)
{
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/P");
    tree.dir("T/Q");
    for (const char* d : {"P", "Q"})
        for (int i = 0; i < 3000; i++)
            tree.file(std::string("T/") + d + "/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    std::vector<std::string> order = vt::readdirOrder(tree.path("T"), vt::Dots::Dropped);
    ASSERT_EQ(order.size(), 2u);
    std::string first = "T\\" + order[0] + "\\", second = "T\\" + order[1] + "\\";

    Session s;
    s.start(tree, "T\\*.TXT", term::Out::Pipe);
    ASSERT_TRUE(s.t.waitForOutput(first + "\x1b[K\r")) << s.t.dump();
    ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
    // Enter: on the PC its key is a carriage return, which moves nothing
    // when written back.
    s.t.type("\r");
    ASSERT_TRUE(s.t.inputArrived());
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);

    // Every line written is whole and counted; the walk stopped in the first
    // directory and never showed the second.
    const std::string& listing = s.t.piped();
    int listed = lineCount(listing);
    EXPECT_GT(listed, 0);
    EXPECT_LT(listed, 3000);
    EXPECT_TRUE(listing.size() >= 2 && listing.compare(listing.size() - 2, 2, "\r\n") == 0);
    EXPECT_EQ(s.t.output().find(second), std::string::npos) << vt::visible(s.t.output());
    EXPECT_EQ(s.top(5), rows({"", NOTICE, "", std::to_string(listed) + " file(s) found", ""}))
        << s.t.dump();
    s.expectTerminalAsFound();
}

TEST(Screen, NamesNeverDriveTheTerminal)
{
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/d\x1b[2J");
    tree.file("T/d\x1b[2J/e.txt");
    tree.file("T/a\x1b[2Jb.txt");
    tree.file("T/c\x1b]0;pwned\x07.txt");
    // A status query: a terminal that saw it would answer as if typed, and
    // the answer would stop the walk.
    tree.file("T/q\x1b[6n.txt");
    tree.seal();
    Session s;
    s.start(tree, "T\\*.TXT");
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);

    std::vector<std::string> expected = {"", fileLine("e.txt", 0, "T\\d?[2J\\")};
    for (const std::string& name : vt::readdirOrder(tree.path("T"), vt::Dots::Dropped)) {
        if (name.find(".txt") == std::string::npos)
            continue;
        std::string shown = name;
        for (char& c : shown)
            if (c == '\x1b' || c == '\x07')
                c = '?';
        expected.push_back(fileLine(shown, 0, "T\\"));
    }
    expected.push_back("");
    expected.push_back("4 file(s) found");
    expected.push_back("");
    EXPECT_EQ(s.top(expected.size()), expected) << s.t.dump();
    EXPECT_EQ(s.t.titleChanges(), 0);
    EXPECT_EQ(s.t.bells(), 0);
    EXPECT_EQ(s.t.output().find('\x1b' + std::string("[2J")), std::string::npos);
    s.expectTerminalAsFound();
}

// The visible columns of the status text in one status write (text, then
// erase to end of line, then carriage return), found after `from`.
std::string statusWrite(const std::string& out, const std::string& start, size_t from, size_t* at)
{
    size_t begin = out.find(start, from);
    if (begin == std::string::npos)
        return "";
    size_t end = out.find("\x1b[K\r", begin);
    *at = end;
    return out.substr(begin, end - begin);
}

TEST(Screen, WideDirectoriesAreShortenedAndAResizeIsFollowed)
{
    vt::Fixture tree;
    tree.dir("T");
    std::string a = "long_" + std::string(100, 'a'), b = "long_" + std::string(100, 'b');
    tree.dir("T/" + a);
    tree.dir("T/" + b);
    for (const std::string& d : {a, b})
        for (int i = 0; i < 800; i++)
            tree.file("T/" + d + "/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    std::vector<std::string> order = vt::readdirOrder(tree.path("T"), vt::Dots::Dropped);
    ASSERT_EQ(order.size(), 2u);

    Session s(24, 80);
    s.start(tree, "T\\*.TXT", term::Out::Pipe);
    // The first wide directory is shown in 79 columns; the walk is then held
    // listing it until the test reads the pipe.
    ASSERT_TRUE(s.t.waitForOutput("T\\long_")) << s.t.dump();
    ASSERT_TRUE(s.t.waitForOutput("\x1b[K\r", s.t.output().find("T\\long_"))) << s.t.dump();
    s.t.resize(24, 50);
    // Read slowly, as the walk's write then waits for the second one's turn.
    ASSERT_TRUE(s.t.readSlowlyUntil("T\\" + order[1].substr(0, 20))) << s.t.dump();
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);

    const std::string& out = s.t.output();
    size_t at = 0;
    std::string shownFirst = statusWrite(out, "T\\long_", 0, &at);
    std::string shownSecond = statusWrite(out, "T\\long_", at, &at);
    for (auto [shown, full, width] : {std::tuple {shownFirst, "T\\" + order[0] + "\\", 79u},
                                      std::tuple {shownSecond, "T\\" + order[1] + "\\", 49u}}) {
        size_t dots = shown.find("...");
        ASSERT_NE(dots, std::string::npos) << shown;
        EXPECT_EQ(shown.size(), width) << shown;
        EXPECT_EQ(full.compare(0, dots, shown, 0, dots), 0) << shown;
        std::string end = shown.substr(dots + 3);
        EXPECT_EQ(full.compare(full.size() - end.size(), end.size(), end), 0) << shown;
    }
    // Nothing wrapped: the frame sits where it would with short names.
    EXPECT_EQ(s.top(4), rows({"", "", "1600 file(s) found", ""})) << s.t.dump();
    s.expectTerminalAsFound();
}

TEST(Screen, CtrlCDuringAWriteEndsTheRunWithTheKeysDiscarded)
{
    vt::Fixture tree;
    bigTree(tree);
    Session s;
    s.start(tree, "T\\*.TXT", term::Out::Pipe);
    ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
    s.t.type("k");
    ASSERT_TRUE(s.t.inputArrived());
    // Ctrl-C reaches the program when the terminal gets round to it; until
    // the program has ended the pipe stays unread, so the break finds the
    // write under way whenever it comes.
    s.t.type("\x03");
    vt::Ending e = s.t.wait(false);
    EXPECT_TRUE(e.exited && e.code == 255) << vt::describe(e);
    // A break that interrupts a write under way ends the run with ^C and a
    // line break, once: no summary, no notice; the cursor at the start of an
    // empty row below the cleared status line.
    const std::string& out = s.t.output();
    EXPECT_EQ(out.find("file(s) found"), std::string::npos) << s.t.dump();
    EXPECT_EQ(out.find(NOTICE), std::string::npos) << s.t.dump();
    size_t caret = out.find(asSent("^C\x1b[K\r\n"));
    EXPECT_NE(caret, std::string::npos) << vt::visible(out);
    EXPECT_EQ(out.find("^C", caret + 1), std::string::npos) << vt::visible(out);
    EXPECT_EQ(s.t.row(s.t.cursorRow() - 1), "^C") << s.t.dump();
    EXPECT_EQ(s.t.row(s.t.cursorRow()), "") << s.t.dump();
    EXPECT_EQ(s.t.cursorCol(), 0);
    s.expectTerminalAsFound();
}

TEST(Screen, CtrlZHandsTheTerminalBackAndFgTakesItAgain)
{
    vt::Fixture tree;
    bigTree(tree);
    Session s;
    s.start(tree, "T\\*.TXT", term::Out::Pipe, true);
    ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
    s.t.type("\x1a");
    ASSERT_TRUE(s.t.waitStopped()) << s.t.dump();
    EXPECT_TRUE(term::sameModes(s.t.modes(), s.before));
    s.t.foreground();
    ASSERT_TRUE(s.t.waitForModes([](const termios& m) { return !(m.c_lflag & (ICANON | ECHO)); }));
    s.t.type("x");
    ASSERT_TRUE(s.t.inputArrived());
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    int listed = lineCount(s.t.piped());
    EXPECT_LT(listed, 3000);
    EXPECT_EQ(s.top(5), rows({"", NOTICE, "", std::to_string(listed) + " file(s) found", ""}))
        << s.t.dump();
    s.expectTerminalAsFound();
}

TEST(Screen, ARunInTheBackgroundLeavesTheKeysToTheShell)
{
    vt::Fixture tree;
    bigTree(tree);
    Session s;
    term::Spawn spawn;
    spawn.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    spawn.cwd = tree.root;
    spawn.out = term::Out::Pipe;
    spawn.pipeSize = 4096;
    spawn.jobControl = true;
    spawn.background = true;
    s.t.start(spawn);
    ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
    s.t.type("ls\r"); // a command typed to the shell meanwhile
    ASSERT_TRUE(s.t.inputArrived());
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_EQ(lineCount(s.t.piped()), 3000);
    EXPECT_NE(s.t.output().find("3000 file(s) found"), std::string::npos) << s.t.dump();
    EXPECT_EQ(s.t.output().find(NOTICE), std::string::npos) << s.t.dump();
    EXPECT_TRUE(term::sameModes(s.t.modes(), s.before));
    EXPECT_EQ(vt::visible(s.t.takeLeftoverInput()), vt::visible("ls\n"));
}

// A pager at the end of a pipeline reads the same terminal and sets its own
// modes while the run goes on; the run's end must not take them away.
TEST(Screen, ModesAnotherProgramSetMeanwhileAreLeftToIt)
{
    vt::Fixture tree;
    bigTree(tree);
    Session s;
    s.start(tree, "T\\*.TXT", term::Out::Pipe);
    ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
    termios pager = s.t.modes();
    pager.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    pager.c_cc[VMIN] = 1;
    s.t.setModes(pager);
    pager = s.t.modes();
    vt::Ending e = s.t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    EXPECT_TRUE(term::sameModes(s.t.modes(), pager));
}

// Every way out leaves the terminal as the run found it.
struct WayOut {
    const char* label;
    int signal; // sent while the walk is held in a write; 0: none
    std::string keys;
    term::Out out;
    bool exited;
    int status; // exit status, or the signal that ended the run
};

void PrintTo(const WayOut& c, std::ostream* os)
{
    *os << c.label;
}

class WaysOut : public testing::TestWithParam<WayOut> { };

TEST_P(WaysOut, LeaveTheTerminalAsFound)
{
    const WayOut& c = GetParam();
    vt::Fixture tree;
    bigTree(tree, c.out == term::Out::Pipe ? 3000 : 10);
    Session s;
    s.start(tree, "T\\*.TXT", c.out);
    if (c.out == term::Out::Pipe) {
        ASSERT_TRUE(s.t.waitHeldInWrite()) << s.t.dump();
        if (!c.keys.empty()) {
            s.t.type(c.keys);
            ASSERT_TRUE(s.t.inputArrived());
        }
        if (c.signal)
            s.t.signal(c.signal);
    }
    vt::Ending e = s.t.wait();
    if (c.exited)
        EXPECT_TRUE(e.exited && e.code == c.status) << vt::describe(e) << s.t.dump();
    else
        EXPECT_EQ(e.signal, c.status) << vt::describe(e);
    s.expectTerminalAsFound();
}

INSTANTIATE_TEST_SUITE_P(
    Pty, WaysOut,
    testing::Values(WayOut {"NormalEnd", 0, "", term::Out::Terminal, true, 0},
                    WayOut {"StopByKey", 0, "x", term::Out::Pipe, true, 0},
                    WayOut {"Break", SIGINT, "", term::Out::Pipe, true, 255},
                    WayOut {"FailedWrite", 0, "", term::Out::DevFull, true, 101},
                    WayOut {"Sigterm", SIGTERM, "", term::Out::Pipe, false, SIGTERM},
                    WayOut {"Sighup", SIGHUP, "", term::Out::Pipe, false, SIGHUP},
                    WayOut {"Sigquit", SIGQUIT, "", term::Out::Pipe, false, SIGQUIT},
                    // Any signal that ends the run, whatever it is.
                    WayOut {"Sigusr1", SIGUSR1, "", term::Out::Pipe, false, SIGUSR1}),
    vt::RowLabel());

} // namespace
