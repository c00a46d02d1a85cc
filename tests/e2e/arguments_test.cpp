// The argument and where the search starts: the split of the argument into a
// start directory and a file pattern, relative, absolute and case-mismatched
// start directories, a start directory that is missing, and the usage text.
#include <signal.h>
#include <string.h>
#include <strings.h>

#include "cases.h"
#include "harness.h"

namespace e2e {
namespace {

using vt::SearchCase, vt::docs, vt::BATS;

// A search on the Linux build: the row's text filled in for this host, the
// listing in readdir order, run without and with a terminal.
void expectSearch(const SearchCase& c)
{
    vt::Docs& fx = docs();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(vt::onHost(vt::HOST_LINUX, fx, a));
    std::string typed = vt::onHost(vt::HOST_LINUX, fx, c.typed);
    std::vector<std::string> texts = c.missing ? std::vector<std::string> {typed}
                                               : statusTexts(fx, c.start, typed);
    std::string out = c.missing ? "" : listing(fx, c.start, vt::withTyped(c.lines, typed));
    expectWalk(spec(args, fx.path(c.cwd)), out, texts, c.count);
}

class Search : public ::testing::TestWithParam<SearchCase> { };

TEST_P(Search, ListsExactly)
{
    expectSearch(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ExampleTable, Search, ::testing::ValuesIn(vt::exampleRows(vt::HOST_LINUX)),
                         vt::RowLabel());
INSTANTIATE_TEST_SUITE_P(StartDirectory, Search,
                         ::testing::ValuesIn(vt::startDirectoryRows(vt::HOST_LINUX)),
                         vt::RowLabel());

std::string rootBase()
{
    std::string r = docs().root;
    return r.substr(r.rfind('/') + 1);
}

// Going up from the fixture root and back down by its own name (on Linux
// alone: elsewhere the fixture is a drive's root, which has no parent).
TEST(StartDirectory, UpAndDownAgain)
{
    std::string typed = "..\\" + rootBase() + "\\DOCS\\";
    SearchCase c {"", {typed + "*.BAT"}, "", "DOCS", typed, BATS, "2"};
    expectSearch(c);
}

// Several names that differ only in case: the exact one wins, and a name
// that matches none exactly takes the first of them in directory order.
TEST(StartDirectory, ExactCaseWinsOverOthers)
{
    vt::Fixture fx("vexil-case");
    fx.dir("Case", T1);
    fx.file("Case/one.txt", 1, T1);
    fx.dir("CASE", T2);
    fx.file("CASE/two.txt", 2, T2);
    fx.seal();
    struct Row {
        const char* typed;
        std::string host;
    } rows[] = {{"Case", "Case"}, {"CASE", "CASE"}, {"case", ""}};
    for (const std::string& n : vt::readdirOrder(fx.root)) {
        if (strcasecmp(n.c_str(), "case") == 0) {
            rows[2].host = n;
            break;
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        std::string typed = std::string(row.typed) + "\\";
        vt::RunResult r = runVexil({typed + "*.TXT"}, fx.root);
        std::string line = row.host == "Case"
            ? "     one.txt        1    A  5/03/1980  9:07 " + typed
            : "     two.txt        2    A 21/11/1980 14:30 " + typed;
        expectRun(r, line + "\r\n", console({typed}, "1"), 0);
    }
}

// Names with more than one dot also match by their first dot: typing a
// dotted name finds it, and an extension finds the names that carry it
// after their first dot, beside those that end with it.
TEST(DottedNames, MatchByEitherDot)
{
    vt::Fixture fx("vexil-dots");
    fx.dir("D", T1);
    const char* names[] = {"ls.1.gz",   "libc.so.6", "x.tar.gz", "x.tar",
                           "x.tar.bz2", "x.gz",      "notes"};
    for (const char* n : names)
        fx.file(std::string("D/") + n, 1, T1);
    fx.rootTime(T5);
    fx.seal();
    struct Row {
        const char* arg;
        std::vector<std::string> names;
    } rows[] = {
        {"ls.1.gz", {"ls.1.gz"}}, // LS.1.G
        {"LIBC.SO.6", {"libc.so.6"}},
        {"*.tar.gz", {"x.tar.gz", "x.tar", "x.tar.bz2"}}, // *.tar
        {"*.TAR", {"x.tar.gz", "x.tar", "x.tar.bz2"}},
        {"*.GZ", {"ls.1.gz", "x.tar.gz", "x.gz"}},
        {"X.*", {"x.tar.gz", "x.tar", "x.tar.bz2", "x.gz"}},
        {"LS.*", {"ls.1.gz"}},
        {"*.1", {}}, // the extension after the first dot is "1.g"
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg);
        std::vector<Line> lines;
        for (const std::string& n : row.names) {
            char text[64];
            snprintf(text, sizeof text, "%12s        1    A  5/03/1980  9:07 D\\", n.c_str());
            lines.push_back({"D", n, text});
        }
        vt::RunResult r = runVexil({std::string("D\\") + row.arg}, fx.root);
        expectRun(r, listing(fx, "D", lines), console({"D\\"}, std::to_string(lines.size())), 0);
    }
}

// Arguments that start at the root of the drive: the first status line must
// show that root. The run is on a terminal, since only there is a status
// line drawn, and is killed once the first one has come, so that no test
// walks the whole host tree.
struct RootRow {
    const char* label;
    const char* arg;
    const char* startDir;
};

void PrintTo(const RootRow& row, std::ostream* os)
{
    *os << row.label;
}

class RootStart : public ::testing::TestWithParam<RootRow> { };

TEST_P(RootStart, FirstStatusLineIsTheRoot)
{
    vt::RunSpec s = spec({GetParam().arg}, docs().path("EMPTY"));
    s.out = vt::devNull();
    std::string screen;
    vt::RunResult r = runOnTerminal(s, screen,
                                    {"--wait", "\x1b[K\r", "--signal", "9", "--timeout", "60"});
    EXPECT_TRUE(r.exited && r.code == 128 + SIGKILL)
        << "not killed at the first status line: " << vt::describe(r);
    std::string want = asSent(OPENING) + statusLine(GetParam().startDir);
    EXPECT_TRUE(
        sameBytes("start of the console (the terminal)", want, screen.substr(0, want.size())));
}

INSTANTIATE_TEST_SUITE_P(ExampleTable, RootStart,
                         ::testing::Values(RootRow {"PatternOnly", "*.BAT", "\\"},
                                           RootRow {"DriveAndName", "C:README", "C:\\"},
                                           RootRow {"DriveRootAndName", "C:\\DOS", "C:\\"},
                                           RootRow {"BareDrive", "C:", "C:\\"},
                                           RootRow {"SeveralDots", "LETTER.DOC.OLD", "\\"},
                                           RootRow {"LongName", "VERYLONGNAME.TEXT", "\\"},
                                           RootRow {"LoneDot", ".", "\\"}),
                         vt::RowLabel());

// Any number of arguments other than one: title and usage on the console,
// nothing on standard output, status 0.
class Usage : public ::testing::TestWithParam<vt::UsageRow> { };

TEST_P(Usage, ShowsTitleAndUsage)
{
    expectRun(runVexil(GetParam().args, docs().root), "", USAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(ArgumentCount, Usage, ::testing::ValuesIn(vt::usageRows(vt::HOST_LINUX)),
                         vt::RowLabel());

} // namespace
} // namespace e2e
