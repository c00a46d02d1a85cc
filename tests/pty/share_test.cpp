// vexil beside other programs on one terminal, drawn by tmux (a terminal that
// re-wraps long rows when it narrows): real pipelines whose reader writes on
// the same terminal while vexil draws its status line (| head -3, | grep,
// | tee FILE, | cat), run many times, a resize while a status line as wide
// as the screen stands on it, and one of the rows, which tmux answers by
// giving the kept row back to scrolling, while the run waits on its reader.
// Each reads the final screen and the rows scrolled off it: every row
// is empty, a line of the listing, or a text of vexil's or of the test's
// own; no row holds a piece of a status line.
//
// Nothing waits for a time: each run ends by writing END, which the test
// waits to see on the screen; a resize comes while the run is held in a
// write to a listing that the test reads only afterwards.
#include "cases.h"
#include "fixture.h"
#include "run.h"
#include "terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace {

std::string shellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The output of a shell command.
std::string capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    pclose(p);
    return out;
}

// A tmux server of the test's own for each run, with one window running
// `command` and every row it scrolls off kept.
struct Tmux {
    std::string socket;
    vt::Fixture home {"vexil-tmux"};
    int runs = 0;
    bool available = system("tmux -V >/dev/null 2>&1") == 0;

    Tmux() { std::ofstream(home.root + "/tmux.conf") << "set -g history-limit 100000\n"; }
    std::string tmux(const std::string& args) const
    {
        return "tmux -L " + socket + " -f " + home.root + "/tmux.conf " + args;
    }
    void start(const std::string& command, int cols = 80, int rows = 24)
    {
        stop();
        socket = "vexil-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
        std::string run = tmux("new-session -d -x " + std::to_string(cols) + " -y "
                               + std::to_string(rows) + " " + shellQuoted(command + "; sleep 600"));
        ASSERT_EQ(system(run.c_str()), 0) << run;
    }
    void stop()
    {
        if (!socket.empty())
            system(tmux("kill-server 2>/dev/null").c_str());
        socket.clear();
    }
    // The screen, rows joined where tmux wrapped them, trailing blanks cut;
    // with `history`, the rows scrolled off the top before it.
    std::vector<std::string> screen(bool history = false) const
    {
        std::vector<std::string> rows;
        std::istringstream in(
            capture(tmux(history ? "capture-pane -p -J -S -" : "capture-pane -p -J")));
        for (std::string row; std::getline(in, row);) {
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
        return rows;
    }
    bool waitFor(const std::string& text) const
    {
        for (int i = 0; i < 6000; i++) {
            for (const std::string& row : screen())
                if (row.find(text) != std::string::npos)
                    return true;
            usleep(10 * 1000);
        }
        return false;
    }
    void resize(int cols, int rows) const
    {
        system(tmux("resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows))
                   .c_str());
    }
    // Waits until the kernel's window size of the pane's terminal is
    // `cols` wide: the resize's signal has then been sent to the run.
    bool waitForWidth(int cols) const
    {
        std::string tty = capture(tmux("display -p '#{pane_tty}'"));
        tty.erase(tty.find_last_not_of('\n') + 1);
        int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        bool wide = false;
        for (int i = 0; i < 6000 && !wide; i++) {
            winsize size {};
            wide = ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col == cols;
            if (!wide)
                usleep(10 * 1000);
        }
        close(fd);
        return wide;
    }
    ~Tmux() { stop(); }
};

std::string dump(const std::vector<std::string>& rows)
{
    std::string s;
    for (size_t i = 0; i < rows.size(); i++)
        s += std::to_string(i) + ": " + rows[i] + "\n";
    return s;
}

// Rows that are not empty and none of: a line of `listing`, vexil's count or
// report, the test's END. The pieces of a line of the listing count as
// well: the reader may pass a line on in two writes, and vexil's count can
// come between them. A piece of a status line beside them never does.
std::vector<std::string> strayRows(const std::vector<std::string>& rows,
                                   const std::set<std::string>& listing)
{
    static const std::regex known(
        "[0-9]+ file\\(s\\) found|END|Runtime error 101 at [0-9A-F:]+\\.");
    std::vector<std::string> stray;
    for (const std::string& row : rows) {
        if (row.empty() || listing.count(row) || std::regex_match(row, known))
            continue;
        bool piece = false;
        for (const std::string& line : listing)
            piece = piece || line.rfind(row, 0) == 0
                || (line.size() > row.size()
                    && line.compare(line.size() - row.size(), row.size(), row) == 0);
        if (!piece)
            stray.push_back(row);
    }
    return stray;
}

// T\ holds 200 folders d100 to d299, each with 20 matches and an empty
// subdirectory of a long name: the walk draws status lines far wider than
// the listing lines of the folders, while the listing (80 KiB) reaches the
// pipe's reader in batches.
struct PipelineTree {
    vt::Fixture tree;
    std::set<std::string> lines; // the listing's lines, as rows of the screen
    PipelineTree()
    {
        tree.dir("T");
        for (int d = 100; d < 300; d++) {
            std::string dir = "T/d" + std::to_string(d);
            tree.dir(dir);
            tree.dir(dir + "/" + std::to_string(d) + "-" + std::string(60, 'w'));
            for (int f = 0; f < 20; f++)
                tree.file(dir + "/f" + std::to_string(1000 + f) + ".txt");
        }
        tree.seal();
        vt::RunSpec s;
        s.program = VEXIL_PROGRAM;
        s.args = {"T\\*.TXT"};
        s.cwd = tree.root;
        std::istringstream in(vt::run(s).out);
        for (std::string line; std::getline(in, line);)
            lines.insert(line.substr(0, line.size() - 1)); // CR LF
    }
};

struct Pipeline {
    const char* label;
    const char* reader;
};

void PrintTo(const Pipeline& c, std::ostream* os)
{
    *os << c.label;
}

class SharedTerminal : public testing::TestWithParam<Pipeline> { };

TEST_P(SharedTerminal, NoRowKeepsAPieceOfAStatusLine)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    PipelineTree t;
    std::string reader = GetParam().reader;
    size_t at = reader.find("FILE");
    if (at != std::string::npos)
        reader.replace(at, 4, shellQuoted(t.tree.root + "-tee"));
    for (int run = 0; run < 8; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        tmux.start("cd " + shellQuoted(t.tree.root) + " && TZ=UTC " + shellQuoted(VEXIL_PROGRAM)
                   + " 'T\\*.TXT' | " + reader + "; echo END");
        ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
        std::vector<std::string> rows = tmux.screen(true);
        EXPECT_EQ(strayRows(rows, t.lines), std::vector<std::string>()) << dump(tmux.screen());
    }
}

INSTANTIATE_TEST_SUITE_P(Pty, SharedTerminal,
                         testing::Values(Pipeline {"Head", "head -3"},
                                         Pipeline {"Grep", "grep f1001"},
                                         Pipeline {"Tee", "tee FILE"}, Pipeline {"Cat", "cat"}),
                         vt::RowLabel());

// A terminal that the test holds and reads only when it chooses: a run with
// its listing there is held in a write once the terminal's buffer is full.
struct HeldTerminal {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string path;
    HeldTerminal()
    {
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            path = ptsname(master);
    }
    void drain()
    {
        fcntl(master, F_SETFL, O_NONBLOCK);
        char buffer[4096];
        while (read(master, buffer, sizeof buffer) > 0) {
        }
    }
    ~HeldTerminal() { close(master); }
};

struct Listing {
    const char* label;
    bool pipe; // a FIFO held unread; else another terminal
};

void PrintTo(const Listing& c, std::ostream* os)
{
    *os << c.label;
}

class Resize : public testing::TestWithParam<Listing> { };

// The walk starts in a directory whose text is wider than the screen, so
// its first status line fills the row but its last column. Held there in a
// write to the listing, the window narrows from 80 to 50 columns and tmux
// re-wraps that row into two; then the run goes on to its end. The final
// screen holds the count and nothing of the old status line, nor does what
// scrolled off it: on this fresh screen tmux leaves the cursor in the first
// row, from where a clearing to the end of the screen moves the whole screen
// into its history.
TEST_P(Resize, LeavesNoPieceOfTheOldStatusLine)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    vt::Fixture tree;
    std::string wide = "S" + std::string(100, 'q');
    tree.dir(wide);
    for (int i = 0; i < 3000; i++)
        tree.file(wide + "/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    HeldTerminal held;
    ASSERT_FALSE(held.path.empty());
    std::string fifo = tree.root + "-fifo";
    std::string listing = held.path;
    if (GetParam().pipe) {
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        listing = fifo;
    }
    for (int run = 0; run < 3; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        tmux.start("cd " + shellQuoted(tree.root) + " && TZ=UTC " + shellQuoted(VEXIL_PROGRAM) + " "
                   + shellQuoted(wide + "\\*.TXT") + " >" + shellQuoted(listing) + "; echo END");
        int reader = -1;
        if (GetParam().pipe)
            reader = open(fifo.c_str(), O_RDONLY); // the run's open waits for it
        ASSERT_TRUE(tmux.waitFor(wide.substr(0, 20))) << dump(tmux.screen());
        tmux.resize(50, 24);
        // Read on once the pane's terminal has the narrower size: tmux may
        // re-wrap its rows first and tell the terminal (which signals the
        // run) a moment later.
        ASSERT_TRUE(tmux.waitForWidth(50));
        if (GetParam().pipe) {
            char buffer[65536];
            while (read(reader, buffer, sizeof buffer) > 0) {
            }
            close(reader);
        } else {
            // The listing terminal is read until the run's end shows.
            for (int i = 0; i < 6000; i++) {
                held.drain();
                bool ended = false;
                for (const std::string& row : tmux.screen())
                    ended = ended || row == "END";
                if (ended)
                    break;
                usleep(10 * 1000);
            }
        }
        ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
        std::vector<std::string> rows = tmux.screen(true);
        EXPECT_EQ(strayRows(rows, {}), std::vector<std::string>()) << dump(rows);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "3000 file(s) found"), rows.end())
            << dump(rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Pty, Resize,
                         testing::Values(Listing {"ListingOnAnotherTerminal", false},
                                         Listing {"ListingInAPipe", true}),
                         vt::RowLabel());

struct Resizing {
    const char* label;
    int cols, rows;           // from 80x24
    bool freshScreen = false; // the run on an empty screen, not at its foot
};

void PrintTo(const Resizing& c, std::ostream* os)
{
    *os << c.label;
}

class ResizeOfRows : public testing::TestWithParam<Resizing> { };

// A resize that changes the rows: tmux then gives the whole screen back to
// scrolling at once (it resets the region), so the bottom row, with the
// status line on it, is the reader's from then on. The run is held in a
// write to a reader that has not begun (cat waits for a file); the window
// grows (and narrows, as in the other row) and, once the status line has
// gone from the screen, cat is let go and writes the whole listing (150 KiB)
// down the screen. A run that lets go of the row only once its write is done
// leaves the status line there for cat's lines to land on: its tail stays
// beside one of them, or a line of the listing is lost in it.
TEST_P(ResizeOfRows, WhileTheWriteWaitsLeavesNoPieceOfTheStatusLine)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    const Resizing& c = GetParam();
    // T\A\ holds the matches; its empty subfolder of a long name, walked
    // first, gives the status line that stands while the write waits, far
    // wider than the listing's lines.
    vt::Fixture tree;
    std::string wide = std::string(70, 'w');
    tree.dir("T");
    tree.dir("T/A");
    tree.dir("T/A/" + wide);
    for (int i = 0; i < 3000; i++)
        tree.file("T/A/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    vt::RunSpec s;
    s.program = VEXIL_PROGRAM;
    s.args = {"T\\*.TXT"};
    s.cwd = tree.root;
    std::vector<std::string> lines;
    std::istringstream in(vt::run(s).out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.size() - 1)); // CR LF
    std::string go = tree.root + "-go";
    // The screen full of empty rows first, the cursor at its foot, as on a
    // terminal in use; or a fresh one, which the narrowing leaves with the
    // cursor in its first row.
    tmux.start(std::string(c.freshScreen ? "" : "yes '' | head -40; ") + "cd "
               + shellQuoted(tree.root) + " && TZ=UTC " + shellQuoted(VEXIL_PROGRAM)
               + " 'T\\*.TXT' | { until [ -e " + shellQuoted(go)
               + " ]; do sleep 0.01; done; exec cat; }; echo END");
    auto region = [&] {
        return capture(tmux.tmux("display -p '#{scroll_region_upper},#{scroll_region_lower}'"));
    };
    auto statusShown = [&] {
        std::vector<std::string> rows = tmux.screen();
        return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) {
            return r.find(wide.substr(0, 20)) != std::string::npos;
        });
    };
    bool kept = false;
    for (int i = 0; i < 6000 && !kept; i++) {
        kept = region() == "0,22\n" && statusShown();
        if (!kept)
            usleep(10 * 1000);
    }
    ASSERT_TRUE(kept) << region() << dump(tmux.screen());
    tmux.resize(c.cols, c.rows);
    ASSERT_TRUE(tmux.waitForWidth(c.cols));
    // The run lets go of the row as soon as it learns of the resize, its
    // write still waiting: the status line is cleared. (Looked at for three
    // seconds: a run that does not has failed already, and cat shows how.)
    bool cleared = false;
    for (int i = 0; i < 300 && !cleared; i++) {
        cleared = !statusShown();
        if (!cleared)
            usleep(10 * 1000);
    }
    EXPECT_TRUE(cleared) << dump(tmux.screen());
    std::ofstream(go).put('\n');
    ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
    // Every line of the listing on a row of its own, in order, and nothing
    // else but the count and END.
    std::vector<std::string> shown;
    for (const std::string& row : tmux.screen(true))
        if (!row.empty())
            shown.push_back(row);
    lines.push_back("3000 file(s) found");
    lines.push_back("END");
    EXPECT_EQ(shown.size(), lines.size());
    auto differ = std::mismatch(shown.begin(), shown.end(), lines.begin(), lines.end());
    EXPECT_TRUE(differ.first == shown.end())
        << "row " << differ.first - shown.begin() << ": " << *differ.first;
}

INSTANTIATE_TEST_SUITE_P(
    Pty, ResizeOfRows,
    testing::Values(Resizing {"Taller", 80, 30}, Resizing {"TallerAndNarrower", 60, 30},
                    Resizing {"TallerAndNarrowerOnAFreshScreen", 60, 30, true}),
    vt::RowLabel());

} // namespace

namespace {

// How a run with its listing in a pipe ends while the bottom row is kept.
enum class End {
    Normal,
    Key,
    CtrlC,
    Sigterm,
    Sighup,
    Sigquit,
    Fault, // `sig`, sent from outside as a crash would raise it
    ReaderGone
};

struct WayOut {
    const char* label;
    End end;
    // What the run (or the shell, for a signal) leaves on the screen besides
    // the count: a pattern.
    const char* text;
    int sig = 0;
};

void PrintTo(const WayOut& c, std::ostream* os)
{
    *os << c.label;
}

class RegionPutBack : public testing::TestWithParam<WayOut> { };

// The run is held in a write to a pipe that the test reads only when it
// chooses, with the bottom row kept (tmux reports the scroll region); then
// it ends one way or another. Afterwards the region is the whole screen
// again and no row holds a piece of a status line.
TEST_P(RegionPutBack, OnEveryWayOut)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    const WayOut& c = GetParam();
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/S" + std::string(60, 's'));
    for (int i = 0; i < 3000; i++)
        tree.file("T/S" + std::string(60, 's') + "/f" + std::to_string(10000 + i) + ".txt");
    tree.seal();
    std::string fifo = tree.root + "-fifo", pidFile = tree.root + "-pid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Under a sanitizer a fault is the run's to act on, as in a build
    // without it, not the sanitizer's to report.
    tmux.start("cd " + shellQuoted(tree.root) + " && sh -c 'echo $$ >" + shellQuoted(pidFile)
               + "; ASAN_OPTIONS=$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0"
               + " TSAN_OPTIONS=$TSAN_OPTIONS:handle_segv=0:handle_sigbus=0 exec "
               + shellQuoted(VEXIL_PROGRAM) + " \"T\\\\*.TXT\" >" + shellQuoted(fifo)
               + "'; echo END");
    int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    auto region = [&] {
        return capture(tmux.tmux("display -p '#{scroll_region_upper},#{scroll_region_lower}'"));
    };
    bool kept = false;
    for (int i = 0; i < 6000 && !kept; i++) {
        kept = region() == "0,22\n";
        if (!kept)
            usleep(10 * 1000);
    }
    ASSERT_TRUE(kept) << region() << dump(tmux.screen());
    pid_t pid = atoi(vt::readFile(pidFile).c_str());
    ASSERT_GT(pid, 0);
    auto drain = [&] {
        char buffer[65536];
        while (read(reader, buffer, sizeof buffer) > 0) {
        }
    };
    switch (c.end) {
    case End::Normal:
        drain();
        break;
    case End::Key:
        system(tmux.tmux("send-keys x").c_str());
        drain();
        break;
    case End::CtrlC:
        system(tmux.tmux("send-keys C-c").c_str());
        break;
    case End::Sigterm:
        kill(pid, SIGTERM);
        break;
    case End::Sighup:
        kill(pid, SIGHUP);
        break;
    case End::Sigquit:
        kill(pid, SIGQUIT);
        break;
    case End::Fault:
        kill(pid, c.sig);
        break;
    case End::ReaderGone:
        break;
    }
    // A break or a signal must end the run before its reader goes: closed
    // first, the run would end as for a reader gone, and a Ctrl-C still on
    // its way would be echoed by the modes put back. The reader reads on
    // meanwhile, as a pipeline's does, until the run has gone.
    if (c.end != End::Normal && c.end != End::Key && c.end != End::ReaderGone)
        drain();
    close(reader);
    ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
    EXPECT_EQ(region(), "0,23\n");
    std::vector<std::string> rows = tmux.screen();
    std::vector<std::string> stray;
    for (const std::string& row : strayRows(rows, {}))
        if (!*c.text || !std::regex_match(row, std::regex(c.text)))
            stray.push_back(row);
    EXPECT_EQ(stray, std::vector<std::string>()) << dump(rows);
}

INSTANTIATE_TEST_SUITE_P(
    Pty, RegionPutBack,
    testing::Values(WayOut {"NormalEnd", End::Normal, ""},
                    WayOut {"StopByKey", End::Key, "Recherche interrompue par l'utilisateur\\."},
                    WayOut {"CtrlC", End::CtrlC, "\\^C"},
                    WayOut {"Sigterm", End::Sigterm, ".*Terminated.*"},
                    WayOut {"Sighup", End::Sighup, ".*Hangup.*"},
                    WayOut {"Sigquit", End::Sigquit, ".*Quit.*"},
                    // A fault gives the row back as SIGTERM does.
                    WayOut {"Sigsegv", End::Fault, ".*Segmentation.*", SIGSEGV},
                    WayOut {"Sigbus", End::Fault, ".*Bus error.*", SIGBUS},
                    WayOut {"Sigabrt", End::Fault, ".*Abort.*", SIGABRT},
                    WayOut {"Sigill", End::Fault, ".*Illegal.*", SIGILL},
                    WayOut {"ReaderGone", End::ReaderGone, ""}),
    vt::RowLabel());

} // namespace

namespace {

// The rows of the screen and those scrolled off, from the first that holds
// `text` on.
std::vector<std::string> rowsFrom(const std::vector<std::string>& rows, const std::string& text)
{
    auto at = std::find_if(rows.begin(), rows.end(),
                           [&](const std::string& r) { return r.find(text) != std::string::npos; });
    return std::vector<std::string>(at, rows.end());
}

// The count comes after what the reader shows: here the reader starts a
// moment after vexil has put its whole listing into the pipe (20 KiB, less
// than a pipe holds), so vexil's last write returns long before cat writes
// anything. The count stands below the last line of the listing.
TEST(SharedTerminalCount, ComesAfterTheReadersOutput)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    vt::Fixture tree;
    tree.dir("T");
    tree.dir("T/d");
    for (int f = 0; f < 400; f++)
        tree.file("T/d/f" + std::to_string(1000 + f) + ".txt");
    tree.seal();
    for (const char* reader : {"(sleep 0.2; exec cat)", "cat", "grep f1"}) {
        SCOPED_TRACE(reader);
        tmux.start("cd " + shellQuoted(tree.root) + " && TZ=UTC " + shellQuoted(VEXIL_PROGRAM)
                   + " 'T\\*.TXT' | " + reader + "; echo END");
        ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
        std::vector<std::string> rows = rowsFrom(tmux.screen(true), "f1");
        std::vector<std::string> shown;
        for (const std::string& r : rows)
            if (!r.empty())
                shown.push_back(r);
        ASSERT_GE(shown.size(), 2u) << dump(rows);
        EXPECT_EQ(shown[shown.size() - 2], "400 file(s) found") << dump(rows);
        EXPECT_EQ(shown.back(), "END");
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "400 file(s) found"), 1) << dump(rows);
    }
}

} // namespace

namespace {

// SIGTERM gives the bottom row back from the signal thread while the main
// thread walks on for a moment (here 300 ms, the signal thread held after
// its write by an interposed write): the main thread must not take the row
// again, or the shell is left a region one row short.
TEST(RegionAfterSigterm, IsNotTakenAgainByTheMainThread)
{
    Tmux tmux;
    if (!tmux.available)
        GTEST_SKIP() << "tmux is not installed";
    vt::Fixture tree;
    tree.dir("T");
    for (int d = 0; d < 2000; d++) {
        tree.dir("T/d" + std::to_string(1000 + d));
        for (int f = 0; f < 5; f++)
            tree.file("T/d" + std::to_string(1000 + d) + "/f" + std::to_string(10 + f) + ".txt");
    }
    tree.seal();
    std::string fifo = tree.root + "-fifo", pidFile = tree.root + "-pid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    tmux.start("cd " + shellQuoted(tree.root) + " && sh -c 'echo $$ >" + shellQuoted(pidFile)
               + "; ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0 LD_PRELOAD=" + SLOW_RELEASE
               + " exec " + shellQuoted(VEXIL_PROGRAM) + " \"T\\\\*.TXT\" >" + shellQuoted(fifo)
               + "'; echo END");
    int reader = open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    auto region = [&] {
        return capture(tmux.tmux("display -p '#{scroll_region_upper},#{scroll_region_lower}'"));
    };
    char buffer[4096];
    bool kept = false;
    for (int i = 0; i < 6000 && !kept; i++) {
        kept = region() == "0,22\n";
        if (!kept)
            usleep(10 * 1000);
    }
    ASSERT_TRUE(kept) << region() << dump(tmux.screen());
    kill(atoi(vt::readFile(pidFile).c_str()), SIGTERM);
    // Read on slowly (the listing takes a second or more), so that the walk
    // is still drawing when the run ends by the signal.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        usleep(5000);
    close(reader);
    ASSERT_TRUE(tmux.waitFor("END")) << dump(tmux.screen());
    EXPECT_EQ(region(), "0,23\n") << dump(tmux.screen());
}

} // namespace

namespace {

// The rows that `text` takes on a screen `cols` wide, trailing blanks cut.
std::vector<std::string> wrapped(const std::string& text, size_t cols)
{
    std::vector<std::string> rows;
    for (size_t at = 0; at < text.size(); at += cols) {
        std::string row = text.substr(at, cols);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

// A reader that shows what it reads (cat) on a terminal of 10 columns, which
// takes it slowly, with a pipe of one page between them (as a system short
// of pipe memory gives), so that cat writes a piece at a time and status
// lines are drawn on the bottom row all through the listing, each between
// two of cat's writes. A line longer than the screen leaves the cursor at
// the right margin, waiting to wrap, after every 10th column; this terminal
// (libvterm, as tmux) forgets that on restoring the cursor, so a status line
// drawn just then would cost the line its next character. (The terminal is
// so narrow that a line has several such places.) Every line of the listing
// must come out whole, in order.
TEST(SharedTerminalMargin, NoLineLosesACharacterToAStatusLine)
{
    vt::Fixture tree;
    tree.dir("T");
    for (int d = 1000; d < 2000; d++) {
        std::string dir = "T/d" + std::to_string(d);
        tree.dir(dir);
        // Names of 6 to 13 characters, so that a pipe's pieces may end
        // anywhere in a line.
        for (int f = 0; f < 10; f++)
            tree.file(dir + "/" + std::string(1 + (d * 7 + f * 3) % 8, 'a') + std::to_string(f)
                      + ".txt");
    }
    tree.seal();
    vt::RunSpec s;
    s.program = VEXIL_PROGRAM;
    s.args = {"T\\*.TXT"};
    s.cwd = tree.root;
    std::vector<std::string> lines, expected;
    std::istringstream in(vt::run(s).out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line.substr(0, line.size() - 1)); // CR LF
        for (const std::string& row : wrapped(lines.back(), 10))
            expected.push_back(row);
    }
    ASSERT_EQ(lines.size(), 10000u);
    term::Terminal t(24, 10);
    term::Spawn run;
    run.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    run.cwd = tree.root;
    run.out = term::Out::Pipe;
    run.pipeSize = 4096;
    run.pipeReader = {"/bin/cat"};
    t.start(run);
    // The last line from cat, and the count from vexil, in either order.
    ASSERT_TRUE(t.showSlowlyUntil(lines.back())) << t.dump();
    vt::Ending e = t.wait();
    ASSERT_TRUE(e.exited && e.code == 0) << vt::describe(e);
    ASSERT_NE(t.output().find("10000 file(s) found"), std::string::npos) << t.dump();
    // The count's rows aside, wherever they stand (they wait for cat a few
    // seconds at most), and the empty rows.
    std::vector<std::string> shown, count = wrapped("10000 file(s) found", 10);
    std::vector<std::string> rows = t.scrolled();
    for (const std::string& row : t.screen())
        rows.push_back(row);
    for (const std::string& row : rows)
        if (!row.empty() && std::find(count.begin(), count.end(), row) == count.end())
            shown.push_back(row);
    EXPECT_EQ(shown.size(), expected.size());
    auto differ = std::mismatch(shown.begin(), shown.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differ.first == shown.end() && differ.second == expected.end())
        << "from row " << differ.first - shown.begin()
        << " on: " << (differ.first == shown.end() ? "nothing" : *differ.first) << " in place of "
        << (differ.second == expected.end() ? "nothing" : *differ.second);
}

} // namespace
