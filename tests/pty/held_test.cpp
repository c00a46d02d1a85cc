// The listing on the console's own terminal, which takes its lines a batch
// at a time: what the screen is sent still comes in the walk's order (every
// status line after the lines listed before it and before those after it,
// the notice and the count after every line), and a stop by key or Ctrl-C
// loses no line and lets none come after it.
//
// Which status lines are drawn depends on timing; the tests check the order
// of whatever was drawn, and wait for output before they type.
#include "cases.h"
#include "fixture.h"
#include "run.h"
#include "terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <signal.h>

namespace {

const std::string NOTICE = "Recherche interrompue par l'utilisateur.";
const std::string CLEAR = "\x1b[K";

// T\ holds `dirs` folders of two matches each, their names `extra` bytes
// longer than "f0.txt".
void foldersOfMatches(vt::Fixture& tree, int dirs, size_t extra = 0)
{
    tree.dir("T");
    for (int d = 0; d < dirs; d++) {
        std::string dir = "T/d" + std::to_string(10000 + d);
        tree.dir(dir);
        for (int f = 0; f < 2; f++)
            tree.file(dir + "/f" + std::to_string(f) + std::string(extra, 'x') + ".txt", f);
    }
    tree.seal();
}

// What the terminal was sent, in order: status lines (a text, ESC [ K and a
// carriage return on a row that no line feed ends there), and the lines
// that a line feed ends (listing lines and the program's own), each
// without the clearings around it.
struct Event {
    bool status;
    std::string text;
};

std::vector<Event> eventsOf(const std::string& out)
{
    std::vector<Event> events;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string row = out.substr(at, end - at);
        at = end + 1;
        // Pieces between carriage returns: all but the last that end with a
        // clearing are status lines; the last is the row's text.
        std::vector<std::string> pieces;
        for (size_t p = 0;;) {
            size_t cr = row.find('\r', p);
            pieces.push_back(row.substr(p, cr == std::string::npos ? std::string::npos : cr - p));
            if (cr == std::string::npos)
                break;
            p = cr + 1;
        }
        while (pieces.size() > 1 && pieces.back().empty())
            pieces.pop_back();
        for (size_t i = 0; i < pieces.size(); i++) {
            std::string piece = pieces[i];
            while (piece.compare(0, CLEAR.size(), CLEAR) == 0)
                piece.erase(0, CLEAR.size());
            bool cleared = piece.size() >= CLEAR.size()
                && piece.compare(piece.size() - CLEAR.size(), CLEAR.size(), CLEAR) == 0;
            if (cleared)
                piece.erase(piece.size() - CLEAR.size());
            if (i + 1 < pieces.size()) {
                if (cleared && !piece.empty())
                    events.push_back({true, piece});
            } else if (end < out.size()) {
                events.push_back({false, piece});
            }
        }
    }
    return events;
}

// The folder a listing line or status line names (the text after its last
// blank, as "T\d10042\"); empty for the program's own lines.
std::string folderOf(const Event& e)
{
    size_t blank = e.text.rfind(' ');
    std::string dir = e.status ? e.text : e.text.substr(blank == std::string::npos ? 0 : blank + 1);
    return dir.compare(0, 2, "T\\") == 0 ? dir : "";
}

struct Seen {
    std::vector<Event> events;
    std::map<std::string, int> rank; // each folder's place in the walk
    vt::Ending ending;
    std::string out;
};

// Checks that the status lines and listing lines of `r` come in the walk's
// order: the rank of their folders never goes down, and a folder's status
// line comes before its lines. Returns the number of listing lines, and in
// `between` the status lines drawn after the first listing line.
int checkWalkOrder(const Seen& r, int& between)
{
    int lines = 0, last = -1;
    bool lineOfLast = false;
    between = 0;
    for (const Event& e : r.events) {
        std::string dir = folderOf(e);
        if (dir.empty())
            continue;
        auto found = r.rank.find(dir);
        EXPECT_NE(found, r.rank.end()) << "no folder of the walk: " << vt::visible(e.text);
        if (found == r.rank.end())
            continue;
        int rank = found->second;
        EXPECT_GE(rank, last) << vt::visible(e.text)
                              << " after a line or status line of a later folder";
        if (e.status) {
            EXPECT_FALSE(rank == last && lineOfLast)
                << "the status line of " << dir << " after its own lines";
            between += lines > 0;
        } else {
            lines++;
        }
        // Whether a line of the folder of `last` has come.
        if (rank != last)
            lineOfLast = !e.status;
        else if (!e.status)
            lineOfLast = true;
        last = rank;
    }
    return lines;
}

// T\ and its folders in the walk's order, ranked in `r`.
std::vector<std::string> ranked(const vt::Fixture& tree, Seen& r)
{
    r.rank["T\\"] = -1;
    std::vector<std::string> order = vt::readdirOrder(tree.path("T"), vt::Dots::Dropped);
    for (size_t i = 0; i < order.size(); i++)
        r.rank["T\\" + order[i] + "\\"] = static_cast<int>(i);
    return order;
}

// The run drawn by the terminal emulator, which reads the terminal slower
// than the walk writes: the walk lasts long enough for status lines to be
// drawn between listing lines.
Seen runOnEmulator(const vt::Fixture& tree, int threads)
{
    Seen r;
    ranked(tree, r);
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.env.push_back("VEXIL_THREADS=" + std::to_string(threads));
    t.start(s);
    r.ending = t.wait();
    r.out = t.output();
    r.events = eventsOf(r.out);
    return r;
}

// The run on a terminal, with `keys` typed once a line of the 201st folder
// has reached it. The terminal is not read meanwhile, so the walk is then
// held in a write at most a terminal's buffer further on, far from its end
// whatever the machine's load: the keys always come while it lists.
Seen runOnTerminal(const vt::Fixture& tree, int threads, const std::string& keys)
{
    Seen r;
    std::vector<std::string> order = ranked(tree, r);
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.env.push_back("VEXIL_THREADS=" + std::to_string(threads));
    t.start(s);
    // A listing line ends in CR CR LF on the terminal (its LF made CR LF).
    EXPECT_TRUE(t.waitForOutputAndStop("T\\" + order[200] + "\\\r\r\n")) << t.dump();
    t.type(keys);
    r.ending = t.wait();
    r.out = t.output();
    r.events = eventsOf(r.out);
    return r;
}

// The lines listed (the rows a line feed ends, not status lines) of `r`.
std::vector<std::string> listedRows(const Seen& r)
{
    std::vector<std::string> rows;
    for (const Event& e : r.events)
        if (!e.status)
            rows.push_back(e.text);
    return rows;
}

// Whether `got` is `whole`, but for one row cut in two where a stop left a
// clean line and the rest of that row came after it.
bool sameButOneCut(const std::vector<std::string>& got, const std::vector<std::string>& whole)
{
    if (got == whole)
        return true;
    if (got.size() != whole.size() + 1)
        return false;
    size_t i = 0;
    while (i < whole.size() && got[i] == whole[i])
        i++;
    return i < whole.size() && got[i] + got[i + 1] == whole[i]
        && std::equal(whole.begin() + static_cast<long>(i) + 1, whole.end(),
                      got.begin() + static_cast<long>(i) + 2);
}

// Waits, reading nothing of the terminal, until the run's main thread is
// asleep in a write or in a wait (x86-64's calls 1, 7 and 202: write, poll,
// futex) and still is 50 ms later: held until the terminal takes more, not
// waiting a moment for a worker. (The kernel gives no event for this.)
bool mainThreadHeld(const term::Terminal& t)
{
    long long end = term::nowMs() + 20000, since = -1;
    std::string proc = "/proc/" + std::to_string(t.runPid());
    while (term::nowMs() < end) {
        std::string stat = vt::readFile(proc + "/stat"), call = vt::readFile(proc + "/syscall");
        size_t state = stat.rfind(')');
        bool asleep = state != std::string::npos && stat.compare(state, 3, ") S") == 0
            && (call.compare(0, 2, "1 ") == 0 || call.compare(0, 2, "7 ") == 0
                || call.compare(0, 4, "202 ") == 0);
        if (!asleep)
            since = -1;
        else if (since < 0)
            since = term::nowMs();
        else if (term::nowMs() - since >= 50)
            return true;
        term::napMs(1);
    }
    return false;
}

// The cursor at the start of an empty row: what a stop or an ending leaves
// for the shell's next line, with no listing byte after it.
void expectCleanRow(const term::Terminal& t)
{
    EXPECT_EQ(t.cursorCol(), 0) << t.dump();
    EXPECT_EQ(t.row(t.cursorRow()), "") << t.dump();
}

class Held : public testing::TestWithParam<int> { };

// 4,000 folders of two matches with long names: the status lines drawn
// meanwhile each come
// after every line of
// the folders before theirs and before every line of theirs and those
// after; every line reaches the terminal once; the count comes last.
TEST_P(Held, StatusLinesAndLinesComeInTheWalksOrder)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000, 100);
    Seen r = runOnEmulator(tree, GetParam());
    ASSERT_TRUE(r.ending.exited && r.ending.code == 0) << vt::describe(r.ending);
    int between = 0;
    int lines = checkWalkOrder(r, between);
    EXPECT_EQ(lines, 8000);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back().text, "8000 file(s) found");
    // The order above is only put to the test where status lines were drawn
    // between listing lines: a walk that ends before the next status line is
    // due draws none.
    if (between == 0)
        GTEST_SKIP() << "no status line was drawn while the listing went on";
}

// A key while the listing goes on: the lines listed until the walk saw it
// all reach the terminal, in order and before the notice, and the count is
// theirs: a line held when the walk stopped is neither lost nor written
// after the notice.
TEST_P(Held, AKeyStopLosesNoLine)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000);
    Seen r = runOnTerminal(tree, GetParam(), "x");
    ASSERT_TRUE(r.ending.exited && r.ending.code == 0) << vt::describe(r.ending);
    int between = 0;
    int lines = checkWalkOrder(r, between);
    EXPECT_GT(lines, 400); // a line of the 201st folder was seen
    EXPECT_LT(lines, 8000);
    // The notice, the key written back and backed over, the count: after
    // every listing line.
    size_t notice = r.out.find(NOTICE);
    ASSERT_NE(notice, std::string::npos) << vt::visible(r.out.substr(r.out.size() - 300));
    EXPECT_EQ(r.out.find(" T\\", notice), std::string::npos)
        << vt::visible(r.out.substr(notice, 300));
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back().text, std::to_string(lines) + " file(s) found");
}

// Ctrl-C while the listing goes on: ^C and a line break are the last bytes
// written, no line comes after them, and no count.
TEST_P(Held, CtrlCLetsNoLineComeAfterIt)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000);
    Seen r = runOnTerminal(tree, GetParam(), "\x03");
    EXPECT_TRUE(r.ending.exited && r.ending.code == 255) << vt::describe(r.ending);
    const std::string tail = "^C" + CLEAR + "\r\r\n";
    EXPECT_TRUE(r.out.size() >= tail.size()
                && r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0)
        << vt::visible(r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0));
    EXPECT_EQ(r.out.find("^C"), r.out.size() - tail.size());
    EXPECT_EQ(r.out.find("file(s) found"), std::string::npos);
}

// Ctrl-Z while lines are on their way to the terminal, then fg: the stop
// leaves a clean row, nothing of the listing is written while the run is
// stopped, and once continued every line comes, once and in order (the row
// the stop cut short goes on after the stop's line break), then the count.
// The lines written by a thread of their own must be held by the stop as the
// walk's own write is.
TEST_P(Held, CtrlZAndFgLoseNoLine)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000);
    Seen whole = runOnEmulator(tree, GetParam());
    ASSERT_TRUE(whole.ending.exited && whole.ending.code == 0) << vt::describe(whole.ending);

    Seen r;
    std::vector<std::string> order = ranked(tree, r);
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.env.push_back("VEXIL_THREADS=" + std::to_string(GetParam()));
    s.jobControl = true;
    // A terminal stop signal otherwise throws away what the terminal has
    // not shown yet, whoever wrote it.
    termios modes = t.modes();
    modes.c_lflag |= NOFLSH;
    t.setModes(modes);
    t.start(s);
    ASSERT_TRUE(t.waitForOutputAndStop("T\\" + order[200] + "\\\r\r\n")) << t.dump();
    t.type("\x1a");
    ASSERT_TRUE(t.waitStopped()) << t.dump();
    t.pump();
    size_t atStop = t.output().size();
    expectCleanRow(t);
    t.pump();
    EXPECT_EQ(t.output().size(), atStop) << "written while stopped";
    t.foreground();
    r.ending = t.wait();
    ASSERT_TRUE(r.ending.exited && r.ending.code == 0) << vt::describe(r.ending);
    r.out = t.output();
    r.events = eventsOf(r.out);
    EXPECT_TRUE(sameButOneCut(listedRows(r), listedRows(whole)))
        << vt::visible(r.out.substr(atStop > 300 ? atStop - 300 : 0, 600));
}

// SIGTERM while lines are on their way to the terminal and the walk waits
// for it to take them: the run ends by the signal with the cursor at the
// start of a clean row, no listing byte after the ending's line break and no
// count. The signal thread pauses after that line (an interposed write), as
// it may on a busy machine, so that any thread that went on writing the
// listing would be seen doing so.
TEST_P(Held, SigtermLeavesACleanRow)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000);
    Seen r;
    std::vector<std::string> order = ranked(tree, r);
    term::Terminal t;
    term::Spawn s;
    s.argv = {VEXIL_PROGRAM, "T\\*.TXT"};
    s.cwd = tree.root;
    s.env.push_back("VEXIL_THREADS=" + std::to_string(GetParam()));
    s.env.push_back(std::string("LD_PRELOAD=") + SLOW_ENDING);
    s.env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    t.start(s);
    ASSERT_TRUE(t.waitForOutputAndStop("T\\" + order[200] + "\\\r\r\n")) << t.dump();
    ASSERT_TRUE(mainThreadHeld(t));
    t.signal(SIGTERM);
    vt::Ending e = t.wait();
    EXPECT_EQ(e.signal, SIGTERM) << vt::describe(e);
    expectCleanRow(t);
    EXPECT_EQ(t.output().find("file(s) found"), std::string::npos);
}

// The terminal goes away under a run that ignores hang-ups, while lines are
// held: the write of them that the terminal refuses ends the run as a failed
// write (status 101), whichever thread made it, and no count follows it.
// Its report has nowhere to go but standard error (a log here), and goes
// there only when a console write failed first and moved the console there.
TEST(HeldWrite, ARefusedWriteEndsTheRun)
{
    vt::Fixture tree;
    foldersOfMatches(tree, 4000);
    vt::RunSpec r;
    r.program = PTYRUN_PATH;
    std::string log = tree.root + "-log";
    // Held at its 40th reading, with lines listed and more to come; one
    // thread, so that the walk makes the readings itself.
    r.args = {"--terminal-stdio",
              "--at-read",
              "40",
              "--hangup",
              "--",
              "sh",
              "-c",
              "trap '' HUP; exec \"$0\" \"$1\" 2>\"$2\"",
              VEXIL_PROGRAM,
              "T\\*.TXT",
              log};
    r.env = {"VEXIL_THREADS=1"};
    r.cwd = tree.root;
    vt::RunResult got = vt::run(r);
    std::string err = vt::readFile(log);
    EXPECT_TRUE(got.exited && got.code == 101) << vt::describe(got) << vt::visible(err);
    EXPECT_EQ(err.find("file(s) found"), std::string::npos) << vt::visible(err);
}

INSTANTIATE_TEST_SUITE_P(Pty, Held, testing::Values(1, 8),
                         [](const testing::TestParamInfo<int>& i) {
                             return "Threads" + std::to_string(i.param);
                         });

} // namespace
