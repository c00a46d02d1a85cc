// The end-to-end cases that hold on every host, run by vexil.exe under Wine
// on the same fixtures, mapped as drive D: the argument's forms and where the
// walk starts, the walk's order, wildcards, requests for the usage text and
// the version, odd arguments. The same listing bytes, console texts (without
// a console: standard error) and exit status as the Linux build gives; only
// the order within a directory is the system's own.
#include "cases.h"
#include "wine.h"

namespace {

using e2e::Line, e2e::OPENING, e2e::USAGE, e2e::summary, e2e::expectRun;
using namespace wine;

// The argument cases' tree (as the Linux end-to-end tests make it).
struct Docs : vt::Fixture {
    Docs() : vt::Fixture("vexil-wine-args")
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

class Hosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
    }
};

// One search: the argument(s), the working folder in the fixture, the
// fixture directory where the walk starts and how its text appears ('%' in
// a line stands for it), the lines listed and the count.
struct SearchCase {
    const char* label;
    std::vector<std::string> args;
    std::string cwd;
    std::string start;
    std::string typed;
    std::vector<Line> lines;
    const char* count;
    bool missing = false; // the start directory does not exist
};

void PrintTo(const SearchCase& row, std::ostream* os)
{
    *os << row.label;
}

class Search : public Hosts, public ::testing::WithParamInterface<SearchCase> { };

TEST_P(Search, ListsExactly)
{
    const SearchCase& c = GetParam();
    Docs& fx = docs();
    mapDrive('D', fx.root);
    std::vector<Line> lines;
    for (const Line& l : c.lines) {
        std::string t;
        for (char ch : l.text)
            t += ch == '%' ? c.typed : std::string(1, ch);
        lines.push_back({l.dir, l.name, t});
    }
    std::string out = c.missing ? "" : listing(fx, 'D', c.start, lines);
    expectRun(runVexil(c.args, fx.path(c.cwd)), out, OPENING + summary(c.count), 0);
}

const std::vector<Line> BATS = {
    {"DOCS/LETTERS", "old.bat", R"(     old.bat        7    A  9/01/1999  0:05 %LETTERS\)"},
    {"DOCS", "run.bat", R"(     run.bat     1234    A 31/12/2024 23:59 %)"},
};

// The split's examples, on drive D (the Linux suite's ExampleTable).
INSTANTIATE_TEST_SUITE_P(
    ExampleTable, Search,
    ::testing::Values(
        SearchCase {"DriveDirAndPattern",
                    {R"(D:\DOCS\*.TXT)"},
                    "",
                    "DOCS",
                    R"(D:\DOCS\)",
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
        SearchCase {"NameWithoutExtension",
                    {R"(D:DOCS\README)"},
                    "",
                    "DOCS",
                    R"(D:DOCS\)",
                    {
                        {"DOCS/LETTERS", "readme",
                         R"(      readme        0    A 31/12/2024 23:59 %LETTERS\)"},
                        {"DOCS", "readme.txt", R"(  readme.txt      512    A  5/03/1980  9:07 %)"},
                        {"DOCS", "README.MD", R"(   README.MD        9    A  9/01/1999  0:05 %)"},
                    },
                    "3"},
        // \DOS: the root of the current drive, D; the entry DOS itself and
        // every DOS.* below. A drive's root has no "." or "..".
        SearchCase {"LastComponentIsThePattern",
                    {R"(\DOS)"},
                    "EMPTY",
                    "",
                    R"(\)",
                    {
                        {"", "DOS", R"(         DOS   Directory  31/12/2024 23:59 %)"},
                        {"DOCS/OLD.DIR", "Dos.Bak",
                         R"(     Dos.Bak       14    A  9/01/1999  0:05 %DOCS\OLD.DIR\)"},
                        {"DOS", "dos.sys", R"(     dos.sys       40 R  A 21/11/1980 14:30 %DOS\)"},
                    },
                    "3"},
        SearchCase {"TrailingBackslashListsAll",
                    {R"(D:\DOS\)"},
                    "",
                    "DOS",
                    R"(D:\DOS\)",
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
        SearchCase {"FirstDotStartsTheExtension",
                    {R"(D:\LETTER.DOC.OLD)"},
                    "",
                    "",
                    R"(D:\)",
                    {
                        {"DOCS/LETTERS", "letter.doc",
                         R"(  letter.doc      300    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                        {"DOCS/LETTERS", "LETTER.DOC.OLD",
                         R"(LETTER.DOC.OLD      301    A 10/10/2010 10:10 %DOCS\LETTERS\)"},
                    },
                    "2"},
        // The long name is matched, never a short 8.3 name the system keeps.
        SearchCase {"NameAndExtensionCut",
                    {R"(D:\VERYLONGNAME.TEXT)"},
                    "",
                    "",
                    R"(D:\)",
                    {
                        {"DOCS/OLD.DIR", "verylongname.text",
                         R"(verylongname.text       11    A  5/03/1980  9:07 %DOCS\OLD.DIR\)"},
                        {"DOCS/OLD.DIR", "VeryLongOther.TEXAS",
                         R"(VeryLongOther.TEXAS       12    A 21/11/1980 14:30 %DOCS\OLD.DIR\)"},
                    },
                    "2"},
        SearchCase {
            "LoneDot",
            {R"(D:\DOCS\.)"},
            "",
            "DOCS",
            R"(D:\DOCS\)",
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

// Every way of naming the start directory (the Linux suite's
// StartDirectory table); each line shows the directory as typed.
INSTANTIATE_TEST_SUITE_P(
    StartDirectory, Search,
    ::testing::Values(
        SearchCase {"RelativeDir", {R"(DOCS\*.BAT)"}, "", "DOCS", R"(DOCS\)", BATS, "2"},
        SearchCase {"DotRelative", {R"(.\DOCS\*.BAT)"}, "", "DOCS", R"(.\DOCS\)", BATS, "2"},
        SearchCase {"ThroughParent",
                    {R"(DOCS\LETTERS\..\*.BAT)"},
                    "",
                    "DOCS",
                    R"(DOCS\LETTERS\..\)",
                    BATS,
                    "2"},
        SearchCase {"FromSubfolder", {R"(..\DOCS\*.BAT)"}, "DOS", "DOCS", R"(..\DOCS\)", BATS, "2"},
        SearchCase {"DriveRelative", {R"(D:DOCS\*.BAT)"}, "", "DOCS", R"(D:DOCS\)", BATS, "2"},
        SearchCase {"Absolute", {R"(\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(\DOCS\)", BATS, "2"},
        SearchCase {
            "AbsoluteWithDrive", {R"(D:\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(D:\DOCS\)", BATS, "2"},
        SearchCase {
            "LowerCaseDrive", {R"(d:\DOCS\*.BAT)"}, "EMPTY", "DOCS", R"(d:\DOCS\)", BATS, "2"},
        SearchCase {"SlashEndsTheDirectory", {"DOCS/*.BAT"}, "", "DOCS", "DOCS/", BATS, "2"},
        SearchCase {"SlashesAndBackslashes",
                    {R"(./DOCS\LETTERS/../*.BAT)"},
                    "",
                    "DOCS",
                    R"(./DOCS\LETTERS/../)",
                    BATS,
                    "2"},
        SearchCase {"SlashRoot", {"/DOCS/*.BAT"}, "EMPTY", "DOCS", "/DOCS/", BATS, "2"},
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
        SearchCase {"NothingMatches", {R"(DOCS\*.NONE)"}, "", "DOCS", R"(DOCS\)", {}, "0"},
        SearchCase {"EmptyDirectory", {R"(EMPTY\*.TXT)"}, "", "EMPTY", R"(EMPTY\)", {}, "0"},
        SearchCase {"MissingStart", {R"(NOPE\*.*)"}, "", "", R"(NOPE\)", {}, "0", true},
        SearchCase {
            "MissingBelowStart", {R"(DOCS\NOPE\*.*)"}, "", "", R"(DOCS\NOPE\)", {}, "0", true},
        SearchCase {"MissingAbsolute",
                    {R"(D:\NOPE\DOCS\*.BAT)"},
                    "",
                    "",
                    R"(D:\NOPE\DOCS\)",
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

// The walk's tree (as the Linux suite's walk tests make it).
struct Tree : vt::Fixture {
    Tree() : vt::Fixture("vexil-wine-walk")
    {
        dir("top", T2);
        dir("top/a", T1);
        dir("top/a/a1", T3);
        file("top/a/a1/f.txt", 1, T1);
        file("top/a/g.txt", 2, T2);
        dir("top/b", T4);
        file("top/b/h.txt", 3, T3);
        dir("top/OLD.DIR", T5);
        file("top/OLD.DIR/i.txt", 4, T4);
        dir("top/.dot", T3);
        file("top/.dot/.inner", 5, T1);
        file("top/.dot/j.txt", 6, T2);
        file("top/k.txt", 7, T3);
        rootTime(T5);
        seal();
    }
};

const std::vector<Line> ALL = {
    {"top/a/a1", ".", R"(           .   Directory  31/12/2024 23:59 top\a\a1\)"},
    {"top/a/a1", "..", R"(          ..   Directory   5/03/1980  9:07 top\a\a1\)"},
    {"top/a/a1", "f.txt", R"(       f.txt        1    A  5/03/1980  9:07 top\a\a1\)"},
    {"top/a", ".", R"(           .   Directory   5/03/1980  9:07 top\a\)"},
    {"top/a", "..", R"(          ..   Directory  21/11/1980 14:30 top\a\)"},
    {"top/a", "a1", R"(          a1   Directory  31/12/2024 23:59 top\a\)"},
    {"top/a", "g.txt", R"(       g.txt        2    A 21/11/1980 14:30 top\a\)"},
    {"top/b", ".", R"(           .   Directory   9/01/1999  0:05 top\b\)"},
    {"top/b", "..", R"(          ..   Directory  21/11/1980 14:30 top\b\)"},
    {"top/b", "h.txt", R"(       h.txt        3    A 31/12/2024 23:59 top\b\)"},
    {"top/OLD.DIR", ".", R"(           .   Directory  10/10/2010 10:10 top\OLD.DIR\)"},
    {"top/OLD.DIR", "..", R"(          ..   Directory  21/11/1980 14:30 top\OLD.DIR\)"},
    {"top/OLD.DIR", "i.txt", R"(       i.txt        4    A  9/01/1999  0:05 top\OLD.DIR\)"},
    {"top/.dot", ".", R"(           .   Directory  31/12/2024 23:59 top\.dot\)"},
    {"top/.dot", "..", R"(          ..   Directory  21/11/1980 14:30 top\.dot\)"},
    {"top/.dot", ".inner", R"(      .inner        5  H A  5/03/1980  9:07 top\.dot\)"},
    {"top/.dot", "j.txt", R"(       j.txt        6    A 21/11/1980 14:30 top\.dot\)"},
    {"top", ".", R"(           .   Directory  21/11/1980 14:30 top\)"},
    {"top", "..", R"(          ..   Directory  10/10/2010 10:10 top\)"},
    {"top", "a", R"(           a   Directory   5/03/1980  9:07 top\)"},
    {"top", "b", R"(           b   Directory   9/01/1999  0:05 top\)"},
    {"top", "OLD.DIR", R"(     OLD.DIR   Directory  10/10/2010 10:10 top\)"},
    {"top", ".dot", R"(        .dot   Directory  31/12/2024 23:59 top\)"},
    {"top", "k.txt", R"(       k.txt        7    A 31/12/2024 23:59 top\)"},
};

struct WalkRow {
    const char* label;
    const char* arg;
    std::vector<Line> lines;
    const char* count;
};

void PrintTo(const WalkRow& row, std::ostream* os)
{
    *os << row.label;
}

class Walk : public Hosts, public ::testing::WithParamInterface<WalkRow> { };

// Subdirectories before a directory's own matches, whatever the pattern;
// hidden ones (a leading dot, as Wine marks them) entered and listed.
TEST_P(Walk, ListsInWalkOrder)
{
    Tree fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.root), listing(fx, 'D', "top", GetParam().lines),
              OPENING + summary(GetParam().count), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tree, Walk,
    ::testing::Values(
        WalkRow {"StarDotStar", R"(top\*.*)", ALL, "24"},
        WalkRow {"FilesOnly", R"(top\*.TXT)",
                 e2e::linesNamed(ALL, {"f.txt", "g.txt", "h.txt", "i.txt", "j.txt", "k.txt"}), "6"},
        WalkRow {"DirectoryWithExtension", R"(top\*.DIR)", e2e::linesNamed(ALL, {"OLD.DIR"}), "1"},
        WalkRow {"HiddenFile", R"(top\*.INN)", e2e::linesNamed(ALL, {".inner"}), "1"}),
    vt::RowLabel());

// Wildcards as 8.3 keys on the long names (the Linux suite's OnlyWildcards).
struct Wild : vt::Fixture {
    Wild() : vt::Fixture("vexil-wine-wild")
    {
        dir("W", T2);
        file("W/a", 0, T1);
        file("W/bb.txt", 1, T1);
        file("W/.profile", 2, T1);
        file("W/x.y", 3, T1);
        file("W/c.d.e", 4, T1);
        file("W/longername.ext", 5, T1);
        file("W/ab.cd", 6, T1);
        dir("E", T3);
        rootTime(T5);
        seal();
    }
};

const std::vector<Line> W_ALL = {
    {"W", ".", R"(           .   Directory  21/11/1980 14:30 W\)"},
    {"W", "..", R"(          ..   Directory  10/10/2010 10:10 W\)"},
    {"W", "a", R"(           a        0    A  5/03/1980  9:07 W\)"},
    {"W", "bb.txt", R"(      bb.txt        1    A  5/03/1980  9:07 W\)"},
    {"W", ".profile", R"(    .profile        2  H A  5/03/1980  9:07 W\)"},
    {"W", "x.y", R"(         x.y        3    A  5/03/1980  9:07 W\)"},
    {"W", "c.d.e", R"(       c.d.e        4    A  5/03/1980  9:07 W\)"},
    {"W", "longername.ext", R"(longername.ext        5    A  5/03/1980  9:07 W\)"},
    {"W", "ab.cd", R"(       ab.cd        6    A  5/03/1980  9:07 W\)"},
};

struct WildRow {
    const char* label;
    std::string arg;
    std::vector<Line> lines;
};

void PrintTo(const WildRow& row, std::ostream* os)
{
    *os << row.label;
}

class Wildcards : public Hosts, public ::testing::WithParamInterface<WildRow> { };

TEST_P(Wildcards, MatchAsEightThreeKeys)
{
    Wild fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.root), listing(fx, 'D', "W", GetParam().lines),
              OPENING + summary(std::to_string(GetParam().lines.size())), 0);
}

std::vector<Line> only(std::initializer_list<const char*> names)
{
    return e2e::linesNamed(W_ALL, names);
}

INSTANTIATE_TEST_SUITE_P(
    OnlyWildcards, Wildcards,
    ::testing::Values(
        WildRow {"Star", R"(W\*)", W_ALL}, WildRow {"StarDotStar", R"(W\*.*)", W_ALL},
        WildRow {"AllQuestionMarks", R"(W\????????.???)", W_ALL},
        WildRow {"OneQuestionMark", R"(W\?)", only({".", "a", ".profile", "x.y", "c.d.e"})},
        WildRow {"ShortExtension", R"(W\*.?)", only({".", "..", "a", "x.y", "c.d.e"})},
        WildRow {"TwoAndTwo", R"(W\??.??)", only({".", "..", "a", "x.y", "ab.cd"})},
        WildRow {"AfterStarIgnored", R"(W\*Q.*Z)", W_ALL},
        // A Windows command line holds 32,767 characters at most: 30,000 of
        // them, cut to 8 and 3.
        WildRow {"ThirtyThousandCharacters",
                 "W\\" + std::string(15000, '?') + "." + std::string(15000, '?'), W_ALL}),
    vt::RowLabel());

// Any number of arguments other than one: the usage text on the console.
// Wine quotes an argument that holds a blank or a tab, and the quotes stay
// in the command tail, which is divided with no quoting.
struct UsageRow {
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const UsageRow& row, std::ostream* os)
{
    *os << row.label;
}

class Usage : public Hosts, public ::testing::WithParamInterface<UsageRow> { };

TEST_P(Usage, ShowsTitleAndUsage)
{
    expectRun(runVexil(GetParam().args, docs().root), "", USAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(ArgumentCount, Usage,
                         ::testing::Values(UsageRow {"NoArgument", {}},
                                           UsageRow {"TwoArguments", {"C:\\", "*.TXT"}},
                                           UsageRow {"ThreeArguments", {"a", "b", "c"}},
                                           UsageRow {"QuotedBlank", {"C:\\ *.TXT"}},
                                           UsageRow {"TabInside", {"DOCS\\*.BAT\tx"}},
                                           UsageRow {"ControlByteInside", {"DOCS\\*.BAT\x1fx"}},
                                           UsageRow {"TwoEmptyArguments", {"", ""}}),
                         vt::RowLabel());

// /?, -h and --help: the usage text on standard output; --version the
// version; status 0, nothing searched.
TEST_F(Hosts, RequestsOnStandardOutput)
{
    struct Row {
        const char* arg;
        std::string out;
    } rows[] = {{"/?", USAGE},
                {"-h", USAGE},
                {"--help", USAGE},
                {"--version", std::string("vexil ") + VEXIL_VERSION + "\r\n"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg);
        expectRun(runVexil({row.arg}, docs().root), row.out, "", 0);
    }
}

// Odd arguments whose start directory does not exist or cannot be: nothing
// listed, the count of 0, status 0, never a crash or a hang.
struct OddRow {
    const char* label;
    std::string arg;
};

void PrintTo(const OddRow& row, std::ostream* os)
{
    *os << row.label;
}

class OddArgument : public Hosts, public ::testing::WithParamInterface<OddRow> { };

TEST_P(OddArgument, EndsNormallyWithNothingFound)
{
    Wild fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.path("E")), "", OPENING + summary("0"), 0);
}

std::string printable(int from, int to)
{
    std::string s;
    for (int b = from; b <= to; ++b)
        if (b != '"') // Wine would escape it in the command line
            s += static_cast<char>(b);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, OddArgument,
    ::testing::Values(OddRow {"EveryPrintableByte", printable(0x21, 0x7E)},
                      OddRow {"LongDirectory",
                              [] {
                                  std::string s;
                                  for (int i = 0; i < 15000; ++i)
                                      s += "x\\";
                                  return s + "*.*";
                              }()},
                      OddRow {"ComponentTooLong", std::string(30000, 'A') + "\\*.TXT"},
                      OddRow {"ColonAlone", ":"}, OddRow {"DigitIsNoDrive", "1:\\*.*"}),
    vt::RowLabel());

} // namespace
