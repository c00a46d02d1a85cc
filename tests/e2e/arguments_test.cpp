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

// The tree the argument cases search: a DOCS folder with subdirectories of
// each kind (one with an extension, a dot-directory) and a DOS folder.
struct Docs : vt::Fixture {
    Docs() : vt::Fixture("vexil-args")
    {
        dir("DOCS", T2);
        dir("DOCS/LETTERS", T2);
        file("DOCS/LETTERS/note.txt", 100, T1);
        file("DOCS/LETTERS/old.bat", 7, T4);
        file("DOCS/LETTERS/readme", 0, T3);
        file("DOCS/LETTERS/letter.doc", 300, T5);
        file("DOCS/LETTERS/LETTER.DOC.OLD", 301, T5);
        dir("DOCS/OLD.DIR", T4);
        file("DOCS/OLD.DIR/inside.txt", 2048, T3);
        file("DOCS/OLD.DIR/verylongname.text", 11, T1);
        file("DOCS/OLD.DIR/VeryLongOther.TEXAS", 12, T2);
        file("DOCS/OLD.DIR/verylong.tx", 13, T3);
        file("DOCS/OLD.DIR/Dos.Bak", 14, T4);
        dir("DOCS/.hidden", T1);
        file("DOCS/.hidden/secret.txt", 1, T2);
        file("DOCS/readme.txt", 512, T1);
        file("DOCS/run.bat", 1234, T3);
        file("DOCS/README.MD", 9, T4);
        dir("DOS", T3);
        dir("DOS/SUB", T1);
        file("DOS/dos.sys", 40, T2, 0444);
        file("DOS/command.com", 54645, T1);
        dir("EMPTY", T4);
        rootTime(T5);
        seal();
    }
};

Docs& docs()
{
    static Docs fx;
    return fx;
}

// One search: the argument(s) ('@' stands for the fixture root as an
// absolute DOS path), the working folder in the fixture, the fixture
// directory where the walk starts and how its text appears ('%' in a line
// stands for that text), the lines listed and the count.
struct SearchCase {
    const char* label;
    std::vector<std::string> args;
    std::string cwd;
    std::string start; // host directory, relative to the fixture root
    std::string typed; // its text: the directory part of the argument
    std::vector<Line> lines;
    const char* count;
    bool missing = false; // the start directory does not exist
};

void PrintTo(const SearchCase& row, std::ostream* os)
{
    *os << row.label;
}

std::vector<Line> expand(const vt::Fixture& fx, const std::vector<Line>& lines,
                         const std::string& typed)
{
    std::vector<Line> out;
    for (const Line& l : lines) {
        std::string t;
        for (char c : l.text) {
            if (c == '%')
                t += typed;
            else
                t += c;
        }
        out.push_back({l.dir, l.name, at(fx, t)});
    }
    return out;
}

void expectSearch(const SearchCase& c)
{
    Docs& fx = docs();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(at(fx, a));
    std::string typed = at(fx, c.typed);
    std::vector<std::string> texts = c.missing ? std::vector<std::string> {typed}
                                               : statusTexts(fx, c.start, typed);
    std::string out = c.missing ? "" : listing(fx, c.start, expand(fx, c.lines, typed));
    expectWalk(spec(args, fx.path(c.cwd)), out, texts, c.count);
}

class Search : public ::testing::TestWithParam<SearchCase> { };

TEST_P(Search, ListsExactly)
{
    expectSearch(GetParam());
}

// Each form an argument takes (drive, directory, pattern), turned onto the fixture.
INSTANTIATE_TEST_SUITE_P(
    ExampleTable, Search,
    ::testing::Values(
        SearchCase {"DriveDirAndPattern",
                    {R"(C:@\DOCS\*.TXT)"},
                    "",
                    "DOCS",
                    R"(C:@\DOCS\)",
                    {
                        {"DOCS/LETTERS", "note.txt",
                         R"(    note.txt      100    A  5/03/1980  9:07 %LETTERS\)"},
                        {"DOCS/OLD.DIR", "inside.txt",
                         R"(  inside.txt     2048    A 31/12/2024 23:59 %OLD.DIR\)"},
                        {"DOCS/.hidden", "secret.txt",
                         R"(  secret.txt        1    A 21/11/1980 14:30 %.hidden\)"},
                        {"DOCS", "readme.txt", R"(  readme.txt      512    A  5/03/1980  9:07 %)"},
                    },
                    "4"},
        SearchCase {"RelativeDir",
                    {R"(DOCS\*.BAT)"},
                    "",
                    "DOCS",
                    R"(DOCS\)",
                    {
                        {"DOCS/LETTERS", "old.bat",
                         R"(     old.bat        7    A  9/01/1999  0:05 %LETTERS\)"},
                        {"DOCS", "run.bat", R"(     run.bat     1234    A 31/12/2024 23:59 %)"},
                    },
                    "2"},
        // C:README: no extension means ".*"; here from C:DOCS\ so that the walk
        // stays in the fixture (the root start itself: RootStart below).
        SearchCase {"NameWithoutExtension",
                    {R"(C:DOCS\README)"},
                    "",
                    "DOCS",
                    R"(C:DOCS\)",
                    {
                        {"DOCS/LETTERS", "readme",
                         R"(      readme        0    A 31/12/2024 23:59 %LETTERS\)"},
                        {"DOCS", "readme.txt", R"(  readme.txt      512    A  5/03/1980  9:07 %)"},
                        {"DOCS", "README.MD", R"(   README.MD        9    A  9/01/1999  0:05 %)"},
                    },
                    "3"},
        // C:\DOS: the entry DOS itself and every DOS.* below.
        SearchCase {"LastComponentIsThePattern",
                    {R"(@\DOS)"},
                    "",
                    "",
                    R"(@\)",
                    {
                        {"", "DOS", R"(         DOS   Directory  31/12/2024 23:59 %)"},
                        {"DOCS/OLD.DIR", "Dos.Bak",
                         R"(     Dos.Bak       14    A  9/01/1999  0:05 %DOCS\OLD.DIR\)"},
                        {"DOS", "dos.sys", R"(     dos.sys       40 R  A 21/11/1980 14:30 %DOS\)"},
                    },
                    "3"},
        // C:\DOS\: every entry under DOS, with . and .. of each directory.
        SearchCase {"TrailingBackslashListsAll",
                    {R"(C:@\DOS\)"},
                    "",
                    "DOS",
                    R"(C:@\DOS\)",
                    {
                        {"DOS/SUB", ".", R"(           .   Directory   5/03/1980  9:07 %SUB\)"},
                        {"DOS/SUB", "..", R"(          ..   Directory  31/12/2024 23:59 %SUB\)"},
                        {"DOS", ".", R"(           .   Directory  31/12/2024 23:59 %)"},
                        {"DOS", "..", R"(          ..   Directory  10/10/2010 10:10 %)"},
                        {"DOS", "SUB", R"(         SUB   Directory   5/03/1980  9:07 %)"},
                        {"DOS", "dos.sys", R"(     dos.sys       40 R  A 21/11/1980 14:30 %)"},
                        {"DOS", "command.com", R"( command.com    54645    A  5/03/1980  9:07 %)"},
                    },
                    "7"},
        // LETTER.DOC.OLD: the extension starts at the first dot, so the pattern
        // is LETTER.DOC, which the name LETTER.DOC.OLD has as its first-dot key.
        SearchCase {"FirstDotStartsTheExtension",
                    {R"(@\LETTER.DOC.OLD)"},
                    "",
                    "",
                    R"(@\)",
                    {
                        {"DOCS/LETTERS", "letter.doc",
                         R"(  letter.doc      300    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                        {"DOCS/LETTERS", "LETTER.DOC.OLD",
                         R"(LETTER.DOC.OLD      301    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                    },
                    "2"},
        // VERYLONGNAME.TEXT is cut to VERYLONG.TEX, which long names match.
        SearchCase {"NameAndExtensionCut",
                    {R"(@\VERYLONGNAME.TEXT)"},
                    "",
                    "",
                    R"(@\)",
                    {
                        {"DOCS/OLD.DIR", "verylongname.text",
                         R"(verylongname.text       11    A  5/03/1980  9:07 %DOCS\OLD.DIR\)"},
                        {"DOCS/OLD.DIR", "VeryLongOther.TEXAS",
                         R"(VeryLongOther.TEXAS       12    A 21/11/1980 14:30 %DOCS\OLD.DIR\)"},
                    },
                    "2"},
        // ".": an empty name part becomes "*", giving "*.": names without an
        // extension, and . and .. of every directory.
        SearchCase {
            "LoneDot",
            {R"(@\DOCS\.)"},
            "",
            "DOCS",
            R"(@\DOCS\)",
            {
                {"DOCS/LETTERS", ".", R"(           .   Directory  21/11/1980 14:30 %LETTERS\)"},
                {"DOCS/LETTERS", "..", R"(          ..   Directory  21/11/1980 14:30 %LETTERS\)"},
                {"DOCS/LETTERS", "readme",
                 R"(      readme        0    A 31/12/2024 23:59 %LETTERS\)"},
                {"DOCS/OLD.DIR", ".", R"(           .   Directory   9/01/1999  0:05 %OLD.DIR\)"},
                {"DOCS/OLD.DIR", "..", R"(          ..   Directory  21/11/1980 14:30 %OLD.DIR\)"},
                {"DOCS/.hidden", ".", R"(           .   Directory   5/03/1980  9:07 %.hidden\)"},
                {"DOCS/.hidden", "..", R"(          ..   Directory  21/11/1980 14:30 %.hidden\)"},
                {"DOCS", ".", R"(           .   Directory  21/11/1980 14:30 %)"},
                {"DOCS", "..", R"(          ..   Directory  10/10/2010 10:10 %)"},
                {"DOCS", "LETTERS", R"(     LETTERS   Directory  21/11/1980 14:30 %)"},
            },
            "10"}),
    vt::RowLabel());

// The same two matches reached through every way of naming the start
// directory; each line shows the directory as typed.
const std::vector<Line> BATS = {
    {"DOCS/LETTERS", "old.bat", R"(     old.bat        7    A  9/01/1999  0:05 %LETTERS\)"},
    {"DOCS", "run.bat", R"(     run.bat     1234    A 31/12/2024 23:59 %)"},
};

std::string rootBase()
{
    std::string r = docs().root;
    return r.substr(r.rfind('/') + 1);
}

INSTANTIATE_TEST_SUITE_P(
    StartDirectory, Search,
    ::testing::Values(
        SearchCase {"DotRelative", {R"(.\DOCS\*.BAT)"}, "", "DOCS", R"(.\DOCS\)", BATS, "2"},
        SearchCase {"ThroughParent",
                    {R"(DOCS\LETTERS\..\*.BAT)"},
                    "",
                    "DOCS",
                    R"(DOCS\LETTERS\..\)",
                    BATS,
                    "2"},
        SearchCase {"FromSubfolder", {R"(..\DOCS\*.BAT)"}, "DOS", "DOCS", R"(..\DOCS\)", BATS, "2"},
        SearchCase {"DriveRelative", {R"(C:DOCS\*.BAT)"}, "", "DOCS", R"(C:DOCS\)", BATS, "2"},
        SearchCase {"Absolute", {R"(@\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(@\DOCS\)", BATS, "2"},
        SearchCase {
            "AbsoluteWithDrive", {R"(C:@\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(C:@\DOCS\)", BATS, "2"},
        SearchCase {
            "AnyDriveLetter", {R"(z:@\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(z:@\DOCS\)", BATS, "2"},
        // A slash ends the directory part as a backslash does: the walk starts
        // there, and the text is shown as typed.
        SearchCase {"SlashEndsTheDirectory", {"DOCS/*.BAT"}, "", "DOCS", "DOCS/", BATS, "2"},
        SearchCase {"SlashesAndBackslashes",
                    {R"(./DOCS\LETTERS/../*.BAT)"},
                    "",
                    "DOCS",
                    R"(./DOCS\LETTERS/../)",
                    BATS,
                    "2"},
        SearchCase {
            "SlashBeforeTheName",
            {"DOCS/LETTERS/LETTER.DOC"},
            "",
            "DOCS/LETTERS",
            "DOCS/LETTERS/",
            {
                {"DOCS/LETTERS", "letter.doc", R"(  letter.doc      300    A 10/10/2010 10:10 %)"},
                {"DOCS/LETTERS", "LETTER.DOC.OLD",
                 R"(LETTER.DOC.OLD      301    A 10/10/2010 10:10 %)"},
            },
            "2"},
        SearchCase {"PatternCaseIgnored", {R"(DOCS\*.bAt)"}, "", "DOCS", R"(DOCS\)", BATS, "2"},
        SearchCase {"CaseMismatchedStart", {R"(docs\*.BAT)"}, "", "DOCS", R"(docs\)", BATS, "2"},
        SearchCase {
            "CaseMismatchedDeeper",
            {R"(Docs\letters\*.BAT)"},
            "",
            "DOCS/LETTERS",
            R"(Docs\letters\)",
            {
                {"DOCS/LETTERS", "old.bat", R"(     old.bat        7    A  9/01/1999  0:05 %)"},
            },
            "1"},
        // The shell's arguments are joined with blanks and divided again, so an
        // empty argument or surrounding blanks leave one argument.
        SearchCase {"EmptyArgumentAfter", {R"(DOCS\*.BAT)", ""}, "", "DOCS", R"(DOCS\)", BATS, "2"},
        SearchCase {
            "EmptyArgumentBefore", {"", R"(DOCS\*.BAT)"}, "", "DOCS", R"(DOCS\)", BATS, "2"},
        SearchCase {
            "SurroundingControls", {"\t\x01 DOCS\\*.BAT\n\r"}, "", "DOCS", R"(DOCS\)", BATS, "2"},
        SearchCase {"NothingMatches", {R"(DOCS\*.NONE)"}, "", "DOCS", R"(DOCS\)", {}, "0"},
        SearchCase {"EmptyDirectory", {R"(EMPTY\*.TXT)"}, "", "EMPTY", R"(EMPTY\)", {}, "0"},
        SearchCase {"MissingStart", {R"(NOPE\*.*)"}, "", "", R"(NOPE\)", {}, "0", true},
        SearchCase {
            "MissingBelowStart", {R"(DOCS\NOPE\*.*)"}, "", "", R"(DOCS\NOPE\)", {}, "0", true},
        SearchCase {"MissingAbsolute",
                    {R"(C:@\NOPE\DOCS\*.BAT)"},
                    "",
                    "",
                    R"(C:@\NOPE\DOCS\)",
                    {},
                    "0",
                    true},
        SearchCase {"FileAsStart",
                    {R"(DOCS\readme.txt\*.*)"},
                    "",
                    "",
                    R"(DOCS\readme.txt\)",
                    {},
                    "0",
                    true}),
    vt::RowLabel());

// Forward slashes separate components too, and the text is shown as typed.
TEST(StartDirectory, ForwardSlashes)
{
    Docs& fx = docs();
    std::string typed = "C:" + fx.root + "/DOCS\\";
    SearchCase c {"", {typed + "*.BAT"}, "EMPTY", "DOCS", typed, BATS, "2"};
    expectSearch(c);
}

// A host path as the shell gives it: slashes only, from the host's root.
TEST(StartDirectory, HostPath)
{
    Docs& fx = docs();
    std::string typed = fx.root + "/DOCS/";
    SearchCase c {"", {typed + "*.BAT"}, "EMPTY", "DOCS", typed, BATS, "2"};
    expectSearch(c);
}

// Going up from the fixture root and back down by its own name.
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
struct UsageRow {
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const UsageRow& row, std::ostream* os)
{
    *os << row.label;
}

class Usage : public ::testing::TestWithParam<UsageRow> { };

TEST_P(Usage, ShowsTitleAndUsage)
{
    expectRun(runVexil(GetParam().args, docs().root), "", USAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ArgumentCount, Usage,
    ::testing::Values(UsageRow {"NoArgument", {}}, UsageRow {"TwoArguments", {"C:\\", "*.TXT"}},
                      UsageRow {"ThreeArguments", {"a", "b", "c"}},
                      UsageRow {"QuotedBlank", {"C:\\ *.TXT"}},
                      UsageRow {"TabInside", {"DOCS\\*.BAT\tx"}},
                      UsageRow {"ControlByteInside", {"DOCS\\*.BAT\x1fx"}},
                      UsageRow {"EmptyArgument", {""}}, UsageRow {"TwoEmptyArguments", {"", ""}},
                      UsageRow {"OnlyBlanksAndControls", {" \t\x01\x1f\r\n "}}),
    vt::RowLabel());

} // namespace
} // namespace e2e
