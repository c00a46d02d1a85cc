// The console and the keyboard as a person sees them: vexil.exe in Wine's
// console in tmux. Keys typed ahead (in tmux, or put into the console's input
// by WriteConsoleInputW) stop the walk at its first test and are all taken;
// a key typed during a walk stops it; Ctrl-C shows ^C and ends with 255; the
// status line is shortened to a narrow window; the console's modes are as
// before after every ending. Every wait is for text on the screen.
#include <errno.h>
#include <string.h>
#include <sys/mount.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "wine.h"

namespace {

using namespace wine;

const std::string TOOLS = R"(T:\tests\windows\tools\)";
const std::string CONMODE = TOOLS + "conmode.exe";

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
        if (access("/usr/bin/tmux", X_OK) != 0)
            GTEST_SKIP() << "tmux is not installed (scripts/deps.sh test installs it)";
        mapDrive('T', VEXIL_WINDOWS_DIR);
    }
};

struct Docs : vt::Fixture {
    Docs() : vt::Fixture("vexil-wine-keys")
    {
        dir("DOCS", T2);
        dir("DOCS/LETTERS", T2);
        file("DOCS/LETTERS/note.txt", 100, T1);
        file("DOCS/LETTERS/old.bat", 7, T4);
        file("DOCS/readme.txt", 512, T1);
        rootTime(T5);
        seal();
    }
};

// The rows of a screen from the first, each with its trailing blanks cut.
std::vector<std::string> rows(const std::string& screen)
{
    std::vector<std::string> r;
    size_t from = 0;
    for (size_t nl; (nl = screen.find('\n', from)) != std::string::npos; from = nl + 1)
        r.push_back(screen.substr(from, nl - from));
    while (!r.empty() && r.back().empty())
        r.pop_back();
    return r;
}

std::string joined(const std::vector<std::string>& r)
{
    std::string s;
    for (const std::string& l : r)
        s += l + "\n";
    return s;
}

// The run's lines on the screen between the modes read before and after.
void expectScreen(Console& con, const std::vector<std::string>& run, const std::string& status)
{
    ASSERT_TRUE(con.waitFor("[wine ")) << con.screen();
    std::vector<std::string> got = rows(con.screen());
    ASSERT_GE(got.size(), 3u) << con.screen();
    EXPECT_EQ(got.front().rfind("console modes ", 0), 0u) << con.screen();
    std::vector<std::string> want = {got.front()};
    want.insert(want.end(), run.begin(), run.end());
    want.push_back("[status " + status + "]");
    want.push_back(got.front()); // the modes as before
    want.push_back("[wine 0]");
    EXPECT_EQ(joined(got), joined(want));
}

const std::string NOTICE = "Recherche interrompue par l'utilisateur.";
const std::string FIRST_LINE = "           .   Directory  21/11/1980 14:30 D:\\DOCS\\LETTERS\\";

// Keys typed before the run are waiting at its first key test, after the
// first line listed in the deepest folder: the notice, every key taken (a
// character each, two for a key without one), none left for cmd, the count.
TEST_F(ConsoleTest, KeysTypedAheadInTmux)
{
    Docs fx;
    mapDrive('D', fx.root);
    Console con(80, 24,
                {CONMODE, TOOLS + "waitkeys.exe 3", R"(T:\vexil.exe D:\DOCS\*.*)",
                 "echo [status %errorlevel%]", CONMODE});
    ASSERT_TRUE(con.waitFor("waiting for keys")) << con.screen();
    con.keys({"a", "Up", "F1"});
    expectScreen(con, {"waiting for keys", "", FIRST_LINE, NOTICE, "", "1 file(s) found"}, "0");
}

// The same with the keys put into the console's input by WriteConsoleInputW.
TEST_F(ConsoleTest, KeysPutByWriteConsoleInput)
{
    Docs fx;
    mapDrive('D', fx.root);
    Console con(80, 24,
                {CONMODE, TOOLS + "putkeys.exe 41:1e:61 26:48:0 70:3b:0 1b:1:1b 0d:1c:0d",
                 R"(T:\vexil.exe D:\DOCS\*.*)", "echo [status %errorlevel%]", CONMODE});
    expectScreen(con, {"", FIRST_LINE, NOTICE, "", "1 file(s) found"}, "0");
}

// With the listing on the console, names reach the screen as characters:
// accented and wide ones show as they are, padded by the columns they take,
// also when the console's code page (437 here) has none of them.
TEST_F(ConsoleTest, NamesOnTheScreen)
{
    vt::Fixture fx("vexil-wine-screen");
    const std::string eAcute = "\xc3\xa9";
    const std::string nihon = "\xe6\x97\xa5\xe6\x9c\xac";
    fx.dir("U", T2);
    fx.file("U/" + eAcute + ".txt", 1, T1);
    fx.file("U/" + nihon + ".txt", 2, T1);
    fx.seal();
    mapDrive('D', fx.root);
    std::string listed = listing(
        fx, 'D', "U",
        {{"U", eAcute + ".txt", "       " + eAcute + ".txt        1    A  5/03/1980  9:07 D:\\U\\"},
         {"U", nihon + ".txt", "    " + nihon + ".txt        2    A  5/03/1980  9:07 D:\\U\\"}});
    std::vector<std::string> run = {""};
    for (size_t at = 0, end; (end = listed.find("\r\n", at)) != std::string::npos; at = end + 2)
        run.push_back(listed.substr(at, end - at));
    ASSERT_EQ(run.size(), 3u);
    run.insert(run.end(), {"", "2 file(s) found"});
    Console con(80, 24,
                {"chcp 437 > NUL", CONMODE, R"(T:\vexil.exe D:\U\*.TXT)",
                 "echo [status %errorlevel%]", CONMODE});
    expectScreen(con, run, "0");
}

// A listing that fills its disk (a tmpfs of 64 KiB as drive F) ends the run
// with the report on the console, on a clean row, and status 101; the
// console's modes and keys are as before.
TEST_F(ConsoleTest, FailedWriteOnAFullDisk)
{
    vt::Fixture fx("vexil-wine-fill");
    fx.dir("W", T1);
    for (int i = 0; i < 3000; ++i)
        fx.file("W/file" + std::to_string(i) + ".txt", i, T1);
    fx.seal();
    mapDrive('D', fx.root);
    vt::Fixture disk("vexil-wine-full");
    if (mount("tmpfs", disk.root.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs of 64 KiB could be mounted (needs root and CAP_SYS_ADMIN): "
                     << strerror(errno);
    mapDrive('F', disk.root);
    {
        Console con(80, 24,
                    {CONMODE, R"(T:\vexil.exe D:\W\*.* > F:\listing.txt)",
                     "echo [status %errorlevel%]", CONMODE});
        expectScreen(con, {"", "Runtime error 101 at 0001:0001."}, "101");
    }
    umount2(disk.root.c_str(), MNT_DETACH);
}

// A tree whose walk lasts far longer than a key takes to arrive: folders
// with long names, so that every status line is wider than a narrow window.
struct Wide : vt::Fixture {
    Wide() : vt::Fixture("vexil-wine-wide")
    {
        dir("BIG", T1);
        const std::string top(45, 't'), below(30, 'n'); // D:\BIG\ and 46: 53 columns
        for (int i = 0; i < 100; ++i) {
            std::string d = "BIG/" + top + std::to_string(i);
            dir(d, T1);
            for (int j = 0; j < 100; ++j)
                dir(d + "/" + below + std::to_string(j), T1);
        }
        seal();
    }
};

// Waits for a status line of the walk: a row that starts as the walk's
// directories do and that is not the opening line. Its text.
std::string statusRow(Console& con, const std::string& start)
{
    if (!con.waitFor(start))
        return "";
    for (const std::string& r : rows(con.screen()))
        if (r.rfind(start, 0) == 0)
            return r;
    return "";
}

// On a window of 50 columns every status line is cut to 49 around "...";
// a key typed while the walk runs stops it (the notice, the count, status
// 0); Ctrl-C ends it with ^C and 255, no notice and no count. The runner
// shows the console's modes before and after, the same both times.
TEST_F(ConsoleTest, KeyAndCtrlCDuringAWalkOnANarrowWindow)
{
    Wide fx;
    mapDrive('D', fx.root);
    struct Row {
        const char* label;
        const char* key;
        std::vector<std::string> end;
        const char* status;
    } cases[] = {{"a key", "q", {NOTICE, "", "0 file(s) found"}, "0"},
                 {"Ctrl-C", "C-c", {"^C"}, "255"}};
    for (const Row& c : cases) {
        SCOPED_TRACE(c.label);
        // Once in some ten runs of the suite here, Wine ended with status 1
        // before the runner drew anything (a blank screen): that start is
        // made again, once, and said; a second such start fails the test.
        // Its cause is not known: some 5,000 starts of this test alone and 8 runs
        // of the Windows group, under loads of 8 to 40, never showed it.
        std::unique_ptr<Console> started;
        std::string status;
        for (int start = 0; start < 2 && status.empty(); start++) {
            started = std::make_unique<Console>(
                50, 24,
                std::vector<std::string> {"'" + TOOLS
                                          + "runner.exe' 'T:\\vexil.exe' 'D:\\BIG\\*.NON'"},
                true);
            status = statusRow(*started, "D:\\BIG\\tttt");
            std::string screen = started->screen();
            if (status.empty() && start == 0 && screen.find("[wine 1]") != std::string::npos
                && screen.find_first_not_of(" \n[wine1]") == std::string::npos)
                std::cerr << "Wine ended before the runner started; started again\n";
            else
                break;
        }
        Console& con = *started;
        ASSERT_NE(status, "") << con.screen();
        EXPECT_LE(status.size(), 49u) << status;
        EXPECT_EQ(status.find("..."), 23u) << status; // 23, "...", 23
        con.keys({c.key});
        ASSERT_TRUE(con.waitFor("[wine ")) << con.screen();
        std::vector<std::string> got = rows(con.screen());
        ASSERT_GE(got.size(), 3u) << con.screen();
        EXPECT_EQ(got.front().rfind("console modes ", 0), 0u) << con.screen();
        std::vector<std::string> want = {got.front(), ""};
        want.insert(want.end(), c.end.begin(), c.end.end());
        want.push_back("[status " + std::string(c.status) + "]");
        want.push_back(got.front());
        EXPECT_EQ(joined(std::vector<std::string>(got.begin(), got.end() - 1)), joined(want));
    }
}

} // namespace
