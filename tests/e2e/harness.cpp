// The expected bytes of a run, put together from the fixture's own directory
// order, and the comparison of a run's outcome with them.
#include "harness.h"

#include "statuslines.h"

#include <sys/stat.h>

#include <map>
#include <set>

namespace e2e {

namespace {

// Preorder: a directory goes into `acc` before anything below it, the order in which the walk's
// status lines name directories. `rel` is relative to the fixture's root and uses "/".
void enter(const vt::Fixture& fx, const std::string& rel, std::vector<std::string>& acc)
{
    acc.push_back(rel);
    for (const std::string& n : vt::subdirOrder(fx.path(rel))) {
        // Such a directory is listed by its parent but never entered, so neither it nor anything
        // below it may appear.
        if (n.find('\\') != std::string::npos)
            continue;
        // An empty `rel` is the root itself; joining it with "/" would give "/n" instead of "n".
        enter(fx, rel.empty() ? n : rel + "/" + n, acc);
    }
}

// Postorder, the counterpart of enter(): a directory's own lines follow those of all its
// subdirectories, so with "A/sub" below "A" the result is "A/sub", "A".
void post(const vt::Fixture& fx, const std::string& rel, std::vector<std::string>& acc)
{
    for (const std::string& n : vt::subdirOrder(fx.path(rel))) {
        if (n.find('\\') != std::string::npos)
            continue;
        post(fx, rel.empty() ? n : rel + "/" + n, acc);
    }
    acc.push_back(rel);
}

} // namespace

// Without a terminal the console gets no status lines and no clearing.
std::string status(const std::string&)
{
    return "";
}

// The escape sequence erases what a longer earlier text left to the right, and the carriage return
// lets the next text overwrite this one.
std::string statusLine(const std::string& text)
{
    return text + "\x1b[K\r";
}

std::string summary(const std::string& count)
{
    return "\r\n" + count + " file(s) found\r\n";
}

std::vector<std::string> entered(const vt::Fixture& fx, const std::string& start)
{
    std::vector<std::string> acc;
    enter(fx, start, acc);
    return acc;
}

// Swaps the `start` prefix for the path as typed: with "top" and "top\", "top" gives "top\" and
// "top/d0/e1" gives "top\d0\e1\". `typed` is used as it stands, so it must bring its own trailing
// separator.
std::vector<std::string> statusTexts(const vt::Fixture& fx, const std::string& start,
                                     const std::string& typed)
{
    std::vector<std::string> texts;
    for (const std::string& rel : entered(fx, start)) {
        std::string below = rel.substr(start.size());
        // With an empty `start` there is no leading slash to drop.
        if (!below.empty() && below[0] == '/')
            below.erase(0, 1);
        texts.push_back(below.empty() ? typed : typed + vt::toDos(below) + "\\");
    }
    return texts;
}

std::string console(const std::vector<std::string>& texts, const std::string& count)
{
    std::string s = OPENING;
    for (const std::string& t : texts)
        s += status(t);
    return s + summary(count);
}

std::string consoleOnTerminal(const std::vector<std::string>& texts, const std::string& count)
{
    std::string s = OPENING;
    for (const std::string& t : texts)
        s += statusLine(t);
    return asSent(s + "\x1b[K" + summary(count));
}

// Mimics a terminal's output processing, which puts a carriage return before each line feed even
// if one is already there: "\r\n" arrives as "\r\r\n".
std::string asSent(const std::string& bytes)
{
    std::string s;
    for (char c : bytes) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

// The order of `lines` doesn't matter: the output follows the directory order of the fixture on
// disk. Entries without a line are skipped here, so one the program does list shows up as a byte
// difference in the comparison.
std::string listing(const vt::Fixture& fx, const std::string& start, const std::vector<Line>& lines)
{
    std::map<std::pair<std::string, std::string>, const Line*> wanted;
    for (const Line& l : lines) {
        if (!wanted.emplace(std::make_pair(l.dir, l.name), &l).second)
            ADD_FAILURE() << "test fault: line for " << l.dir << "/" << l.name << " given twice";
    }
    std::vector<std::string> order;
    post(fx, start, order);
    std::string out;
    size_t used = 0;
    for (const std::string& dir : order) {
        for (const std::string& name : vt::readdirOrder(fx.path(dir))) {
            auto it = wanted.find({dir, name});
            if (it == wanted.end())
                continue;
            out += it->second->text + "\r\n";
            ++used;
        }
    }
    // Each key can match only once, so a shortfall means that a line names a missing entry or one
    // in a directory the walk doesn't enter. lstat tells the two apart without following links.
    if (used != wanted.size()) {
        for (const Line& l : lines) {
            struct stat st;
            if (lstat(fx.path(l.dir.empty() ? l.name : l.dir + "/" + l.name).c_str(), &st) != 0)
                ADD_FAILURE() << "test fault: no entry " << l.dir << "/" << vt::visible(l.name);
        }
        ADD_FAILURE() << "test fault: some expected lines name entries outside the walk";
    }
    return out;
}

vt::RunSpec spec(const std::vector<std::string>& args, const std::string& cwd)
{
    vt::RunSpec s;
    s.program = VEXIL_PATH;
    s.args = args;
    s.cwd = cwd;
    return s;
}

vt::RunResult runVexil(const std::vector<std::string>& args, const std::string& cwd)
{
    return vt::run(spec(args, cwd));
}

::testing::AssertionResult sameBytes(const std::string& what, const std::string& expected,
                                     const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    // Shows up to 200 bytes before the difference and 600 in all: at byte 1000 the window starts
    // at 800. `from` can't exceed either length, so substr doesn't throw.
    size_t from = i > 200 ? i - 200 : 0;
    auto cut = [&](const std::string& s) {
        std::string t = s.substr(from, 600);
        return vt::visible(t) + (from + 600 < s.size() ? "..." : "");
    };
    return ::testing::AssertionFailure()
        << what << " differs at byte " << i << " (expected " << expected.size() << " bytes, got "
        << actual.size() << ")\n--- expected (from byte " << from << "):\n"
        << cut(expected) << "\n--- actual (from byte " << from << "):\n"
        << cut(actual);
}

void expectRun(const vt::RunResult& r, const std::string& out, const std::string& err, int code)
{
    // Leaves only this function; the caller goes on.
    ASSERT_FALSE(r.timedOut) << "vexil hung";
    EXPECT_TRUE(sameBytes("standard output", out, r.out));
    EXPECT_TRUE(sameBytes("console (standard error)", err, r.err));
    EXPECT_TRUE(r.exited && r.code == code)
        << "expected exit " << code << ", got " << vt::describe(r);
}

} // namespace e2e

namespace e2e {

// Runs the program under a wrapper: `options` go to the wrapper, and what follows "--" is the
// command with its own arguments. Directory, environment and streams are taken over from `s`.
vt::RunResult runOnTerminal(const vt::RunSpec& s, std::string& screen,
                            const std::vector<std::string>& options)
{
    vt::Fixture keep("vexil-screen");
    vt::RunSpec t = s;
    t.program = PTYRUN_PATH;
    t.args = {"--out", keep.path("screen")};
    t.args.insert(t.args.end(), options.begin(), options.end());
    t.args.push_back("--");
    t.args.push_back(s.program);
    t.args.insert(t.args.end(), s.args.begin(), s.args.end());
    vt::RunResult r = vt::run(t);
    screen = vt::readFile(keep.path("screen"));
    return r;
}

void expectWalk(const vt::RunSpec& s, const std::string& out, const std::vector<std::string>& texts,
                const std::string& count)
{
    // Output sent to a file is read back right after each run, since both runs use the same path.
    auto listed = [&](vt::RunResult r) {
        if (s.out.kind == vt::Io::File)
            r.out = vt::readFile(s.out.path);
        return r;
    };
    {
        SCOPED_TRACE("without a terminal");
        expectRun(listed(vt::run(s)), out, console(texts, count), 0);
    }
    SCOPED_TRACE("on a terminal");
    std::string screen;
    // Standard error is expected empty here because the console's bytes arrive in `screen`.
    expectRun(listed(runOnTerminal(s, screen)), out, "", 0);
    // Status lines go at the terminal's pace: some of them are drawn, in
    // the walk's order; every other byte is the same as ever.
    vt::StatusSplit want = vt::splitStatusLines(consoleOnTerminal(texts, count));
    vt::StatusSplit got = vt::splitStatusLines(screen);
    EXPECT_TRUE(sameBytes("console (the terminal) beside the status lines", want.rest, got.rest));
    EXPECT_EQ(vt::drawnFrom(got.lines, want.lines), "");
}

} // namespace e2e
