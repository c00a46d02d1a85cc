// What only Windows shows, under Wine: flags set with SetFileAttributesW, a
// drive's volume label, a drive's own current directory, a UNC start, a path
// past 260 characters, a directory link listed and never entered, stamps and
// sizes at the ends of their ranges in the zone's local time, names counted
// in columns; and bad input: drives and devices that are no directory.
#include <unistd.h>

#include <sstream>

#include "cases.h"
#include "wine.h"

namespace {

using e2e::Line, e2e::OPENING, e2e::summary, e2e::expectRun, e2e::sameBytes;
using namespace wine;

class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
    }
};

// A line of a file of `size` bytes with time T1 and these flags, in `dir`.
std::string fileLine(const std::string& name, const std::string& flags, const std::string& dir,
                     long long size = 1)
{
    char line[4096];
    snprintf(line, sizeof line, "%12s %8lld%s  5/03/1980  9:07 %s", name.c_str(), size,
             flags.c_str(), dir.c_str());
    return line;
}

// The flags field as the listing shows the attributes `a` (hex).
std::string flagsOf(unsigned a)
{
    return std::string(" ") + (a & 1 ? "R" : " ") + (a & 2 ? "H" : " ") + (a & 4 ? "S" : " ")
        + (a & 0x20 ? "A" : " ");
}

// Each entry's flags are the system's, set here with SetFileAttributesW: the
// listing shows what the system then reports, and the table says what Wine
// keeps of what was set. Wine marks every file for archiving and keeps
// neither read-only nor archive on a folder; hidden and system folders are
// walked into.
TEST_F(Windows, FlagsSetBySetFileAttributes)
{
    vt::Fixture fx("vexil-wine-attr");
    fx.dir("F", T2);
    struct Row {
        const char* name;
        bool folder;
        const char* set;
        unsigned kept; // what Wine reports afterwards
    } rows[] = {
        {"plain.txt", false, "80", 0x20}, // FILE_ATTRIBUTE_NORMAL
        {"ro.txt", false, "1", 0x21},     {"hid.txt", false, "2", 0x22},
        {"sys.txt", false, "4", 0x24},    {"all.txt", false, "27", 0x27},
        {"arch.txt", false, "20", 0x20},  {"hdir", true, "12", 0x12},
        {"sdir", true, "14", 0x14},       {"rodir", true, "11", 0x10},
        {"adir", true, "30", 0x10},
    };
    std::vector<std::string> args;
    for (const Row& r : rows) {
        if (r.folder) {
            fx.dir(std::string("F/") + r.name, T1);
            fx.file(std::string("F/") + r.name + "/in.txt", 1, T1);
        } else {
            fx.file(std::string("F/") + r.name, 1, T1);
        }
        args.push_back(std::string("D:\\F\\") + r.name);
        args.push_back(r.set);
    }
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    std::istringstream reported(runTool("setattr", args));
    std::vector<Line> lines;
    for (const Row& r : rows) {
        std::string hex;
        std::getline(reported, hex);
        unsigned now = static_cast<unsigned>(strtoul(hex.c_str(), nullptr, 16));
        EXPECT_EQ(now, r.kept) << r.name << ": Wine keeps other flags than the table says";
        if (r.folder) {
            std::string dir = std::string("F\\") + r.name + "\\";
            lines.push_back(
                {std::string("F/") + r.name, "in.txt", fileLine("in.txt", "    A", dir)});
        } else {
            lines.push_back({"F", r.name, fileLine(r.name, flagsOf(now), "F\\")});
        }
    }
    expectRun(runVexil({R"(F\*.TXT)"}, fx.root), listing(fx, 'D', "F", lines),
              OPENING + summary(std::to_string(lines.size())), 0);
}

// Runs the lines of a batch file in Wine's cmd, with no console, drive T
// the Windows build's folder (T:\vexil.exe): each program's standard output
// and error, and cmd's status.
vt::RunResult runBatch(const std::vector<std::string>& batch)
{
    vt::Fixture scratch("vexil-wine-bat");
    std::string bat = "@echo off\r\n";
    for (const std::string& l : batch)
        bat += l + "\r\n";
    FILE* f = fopen(scratch.path("run.bat").c_str(), "wb");
    fwrite(bat.data(), 1, bat.size(), f);
    fclose(f);
    mapDrive('S', scratch.root);
    mapDrive('T', VEXIL_WINDOWS_DIR);
    return vt::run(spec("cmd", {"/c", "S:\\run.bat"}));
}

// A drive's volume label (Wine's .windows-label in its root) is the first
// entry of the root, listed like a file when the pattern matches it; never
// in a folder below.
TEST_F(Windows, VolumeLabelInTheRoot)
{
    vt::Fixture fx("vexil-wine-label");
    FILE* f = fopen(fx.path(".windows-label").c_str(), "w");
    fputs("VEXILVOL\n", f);
    fclose(f);
    fx.stamp(".windows-label", T1);
    fx.file("a.txt", 1, T1);
    fx.dir("SUB", T1);
    fx.file("SUB/VEXILVOL", 2, T1);
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    restart();
    // The system keeps no time for a label: the earliest stamp, no flag.
    char label[64];
    snprintf(label, sizeof label, "%12s %8d%s  1/01/1980  0:00 ", "VEXILVOL", 0, "     ");
    const std::vector<Line> files = {
        {"", ".windows-label", fileLine(".windows-label", "  H A", "D:\\", 9)},
        {"", "a.txt", fileLine("a.txt", "    A", "D:\\")},
        {"", "SUB", "         SUB   Directory   5/03/1980  9:07 D:\\"},
        {"SUB", ".", "           .   Directory   5/03/1980  9:07 D:\\SUB\\"},
        {"SUB", "..", "          ..   Directory  10/10/2010 10:10 D:\\SUB\\"},
        {"SUB", "VEXILVOL", fileLine("VEXILVOL", "    A", "D:\\SUB\\", 2)},
    };
    std::string below = listing(fx, 'D', "SUB", e2e::linesNamed(files, {".", "..", "VEXILVOL"}));
    std::string root = listing(fx, 'D', "",
                               e2e::linesNamed(files, {".windows-label", "a.txt", "SUB"}));
    struct Row {
        const char* arg;
        std::string out;
        const char* count;
    } rows[] = {
        {R"(D:\*.*)", below + label + "D:\\\r\n" + root, "7"},
        {R"(D:\VEXILVOL)",
         listing(fx, 'D', "", e2e::linesNamed(files, {"VEXILVOL"})) + label + "D:\\\r\n", "2"},
        {R"(D:\*.TXT)", listing(fx, 'D', "", e2e::linesNamed(files, {"a.txt"})), "1"},
        {R"(D:\SUB\*.*)", listing(fx, 'D', "SUB", e2e::linesNamed(files, {".", "..", "VEXILVOL"})),
         "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arg);
        expectRun(runVexil({row.arg}, fx.root), row.out, OPENING + summary(row.count), 0);
    }
}

// D:DIR\ is DIR in drive D's own current directory (which cmd's "cd /d"
// sets, and a later change of drive keeps); D:\ is D's root whatever the
// current drive; a bare D: is the root, as the argument's split makes it.
TEST_F(Windows, DriveCurrentDirectory)
{
    vt::Fixture fx("vexil-wine-cwd");
    fx.dir("DOCS", T1);
    fx.dir("DOCS/LETTERS", T1);
    fx.file("DOCS/LETTERS/note.txt", 100, T1);
    fx.file("DOCS/x.txt", 7, T1);
    fx.file("top.txt", 3, T1);
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    vt::RunResult r = runBatch({"cd /d D:\\DOCS", "C:", "T:\\vexil.exe D:LETTERS\\*.TXT",
                                "T:\\vexil.exe D:\\DOCS\\*.TXT", "T:\\vexil.exe D:*.TXT"});
    std::string out = fileLine("note.txt", "    A", "D:LETTERS\\", 100) + "\r\n";
    out += fileLine("note.txt", "    A", "D:\\DOCS\\LETTERS\\", 100) + "\r\n";
    out += fileLine("x.txt", "    A", "D:\\DOCS\\", 7) + "\r\n";
    out += fileLine("note.txt", "    A", "D:\\DOCS\\LETTERS\\", 100) + "\r\n";
    out += fileLine("x.txt", "    A", "D:\\DOCS\\", 7) + "\r\n";
    out += fileLine("top.txt", "    A", "D:\\", 3) + "\r\n";
    expectRun(r, out, OPENING + summary("1") + OPENING + summary("2") + OPENING + summary("3"), 0);
}

// A UNC start (Wine's \\SERVER\SHARE is a folder it is given): the walk
// goes below the share and shows the directory as typed.
TEST_F(Windows, UncStart)
{
    vt::Fixture fx("vexil-wine-unc");
    fx.dir("DOCS", T1);
    fx.dir("DOCS/LETTERS", T1);
    fx.file("DOCS/LETTERS/note.txt", 100, T1);
    fx.file("DOCS/x.txt", 7, T1);
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    mapShare("srv", "share", fx.root);
    const std::string typed = R"(\\SRV\SHARE\DOCS\)";
    std::vector<Line> lines = {
        {"DOCS/LETTERS", "note.txt", fileLine("note.txt", "    A", typed + "LETTERS\\", 100)},
        {"DOCS", "x.txt", fileLine("x.txt", "    A", typed, 7)},
    };
    expectRun(runVexil({typed + "*.TXT"}, fx.root), listing(fx, 'D', "DOCS", lines),
              OPENING + summary("2"), 0);
}

// A folder whose path is longer than the classic limit of 260 characters
// is reached, and its file listed with the whole text.
TEST_F(Windows, PathPastTwoHundredSixty)
{
    vt::Fixture fx("vexil-wine-long");
    const std::string name(40, 'd');
    const int depth = 12; // 492 characters of folders
    vt::makeChain(fx.root, name, depth, "leaf.txt", 42, T1);
    mapDrive('D', fx.root);
    std::string dir = "D:\\";
    for (int i = 0; i < depth; ++i)
        dir += name + "\\";
    expectRun(runVexil({R"(D:\LEAF.TXT)"}, fx.root),
              fileLine("leaf.txt", "    A", dir, 42) + "\r\n", OPENING + summary("1"), 0);
}

// Links to folders, which Wine reports as reparse points: to a sibling, to
// the folder itself and to its parent, each listed as the system reports it
// and never walked into (nothing below them is listed, and the walk ends).
TEST_F(Windows, DirectoryLinksListedNotEntered)
{
    vt::Fixture fx("vexil-wine-links");
    fx.dir("L", T1);
    fx.dir("L/sub", T1);
    fx.file("L/sub/x.txt", 1, T1);
    fx.symlink("L/dlink", "sub", T1);
    fx.symlink("L/self", ".", T1);
    fx.symlink("L/up", "..", T1);
    fx.rootTime(T1);
    fx.seal();
    mapDrive('D', fx.root);
    auto dirLine = [](const char* name, const char* in) {
        char line[128];
        snprintf(line, sizeof line, "%12s   Directory   5/03/1980  9:07 %s", name, in);
        return std::string(line);
    };
    std::vector<Line> lines = {
        {"L/sub", ".", dirLine(".", "L\\sub\\")},
        {"L/sub", "..", dirLine("..", "L\\sub\\")},
        {"L/sub", "x.txt", fileLine("x.txt", "    A", "L\\sub\\")},
        {"L", ".", dirLine(".", "L\\")},
        {"L", "..", dirLine("..", "L\\")},
        {"L", "sub", dirLine("sub", "L\\")},
        {"L", "dlink", dirLine("dlink", "L\\")},
        {"L", "self", dirLine("self", "L\\")},
        {"L", "up", dirLine("up", "L\\")},
    };
    expectRun(runVexil({R"(L\*.*)"}, fx.root), listing(fx, 'D', "L", lines), OPENING + summary("9"),
              0);
}

// Sizes wider than their field and past 32 bits; stamps at and beyond the
// ends of the DOS range, clamped; the zone's local time moves the hour and,
// across midnight, the date (as Wine takes the zone from TZ).
TEST_F(Windows, StampsAndSizes)
{
    vt::Fixture fx("vexil-wine-stamps");
    fx.dir("A", T2);
    fx.file("A/big.bin", 123456789, T1);
    fx.file("A/exact.bin", 99999999, T2);
    fx.file("A/huge.bin", 5000000000LL, T3);
    fx.file("A/epoch.txt", 0, 0);
    fx.file("A/neg.txt", 1, vt::utc(1960, 5, 5, 5, 5, 5));
    fx.file("A/pre80.txt", 2, vt::utc(1979, 12, 31, 23, 59, 59));
    fx.file("A/y1980.txt", 3, vt::utc(1980, 1, 1, 0, 0, 0));
    fx.file("A/oct.txt", 4, vt::utc(2001, 10, 7, 8, 0, 1));
    fx.file("A/leap.txt", 5, vt::utc(2040, 2, 29, 12, 34, 56));
    fx.file("A/last.txt", 6, vt::utc(2107, 12, 31, 23, 59, 59));
    fx.file("A/future.txt", 7, vt::utc(2200, 6, 15, 12, 0, 0));
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    std::vector<Line> lines = {
        {"A", ".", R"(           .   Directory  21/11/1980 14:30 A\)"},
        {"A", "..", R"(          ..   Directory  10/10/2010 10:10 A\)"},
        {"A", "big.bin", R"(     big.bin 123456789    A  5/03/1980  9:07 A\)"},
        {"A", "exact.bin", R"(   exact.bin 99999999    A 21/11/1980 14:30 A\)"},
        {"A", "huge.bin", R"(    huge.bin 5000000000    A 31/12/2024 23:59 A\)"},
        {"A", "epoch.txt", R"(   epoch.txt        0    A  1/01/1980  0:00 A\)"},
        {"A", "neg.txt", R"(     neg.txt        1    A  1/01/1980  0:00 A\)"},
        {"A", "pre80.txt", R"(   pre80.txt        2    A  1/01/1980  0:00 A\)"},
        {"A", "y1980.txt", R"(   y1980.txt        3    A  1/01/1980  0:00 A\)"},
        {"A", "oct.txt", R"(     oct.txt        4    A  7/10/2001  8:00 A\)"},
        {"A", "leap.txt", R"(    leap.txt        5    A 29/02/2040 12:34 A\)"},
        {"A", "last.txt", R"(    last.txt        6    A 31/12/2107 23:59 A\)"},
        {"A", "future.txt", R"(  future.txt        7    A 31/12/2107 23:59 A\)"},
    };
    expectRun(runVexil({R"(A\*.*)"}, fx.root), listing(fx, 'D', "A", lines),
              OPENING + summary("13"), 0);
    struct Zone {
        const char* tz;
        const char* a;
        const char* b;
        const char* c;
    } zones[] = {
        {"TZ=XST-9", "  5/03/1980 18:07", " 21/11/1980 23:30", "  1/01/2025  8:59"},
        {"TZ=XST+1", "  5/03/1980  8:07", " 21/11/1980 13:30", " 31/12/2024 22:59"},
    };
    for (const Zone& z : zones) {
        SCOPED_TRACE(z.tz);
        vt::RunSpec s = spec(vexilExe(), {R"(A\*.BIN)"}, fx.root);
        s.env.push_back(z.tz);
        std::vector<Line> zoned = {
            {"A", "big.bin", std::string("     big.bin 123456789    A") + z.a + " A\\"},
            {"A", "exact.bin", std::string("   exact.bin 99999999    A") + z.b + " A\\"},
            {"A", "huge.bin", std::string("    huge.bin 5000000000    A") + z.c + " A\\"},
        };
        expectRun(vt::run(s), listing(fx, 'D', "A", zoned), OPENING + summary("3"), 0);
    }
}

// Names take the columns a terminal gives them (padding to 12 counts
// columns, not bytes); the listing keeps the UTF-8 bytes of every name.
TEST_F(Windows, NamesCountedInColumns)
{
    vt::Fixture fx("vexil-wine-utf8");
    const std::string eAcute = "\xc3\xa9";
    const std::string nihon = "\xe6\x97\xa5\xe6\x9c\xac";
    const std::string kanji7
        = "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2";
    const std::string combining = "e\xcc\x81";
    fx.dir("U", T2);
    fx.file("U/" + eAcute + ".txt", 1, T1);
    fx.file("U/" + nihon + ".txt", 2, T1);
    fx.file("U/" + kanji7 + ".txt", 3, T1);
    fx.file("U/" + combining + ".txt", 4, T1);
    fx.dir("U/" + eAcute, T3);
    fx.file("U/" + eAcute + "/" + nihon + ".txt", 5, T1);
    fx.rootTime(T5);
    fx.seal();
    mapDrive('D', fx.root);
    std::vector<Line> lines = {
        {"U/" + eAcute, nihon + ".txt",
         "    " + nihon + ".txt        5    A  5/03/1980  9:07 U\\" + eAcute + "\\"},
        {"U", eAcute + ".txt", "       " + eAcute + ".txt        1    A  5/03/1980  9:07 U\\"},
        {"U", nihon + ".txt", "    " + nihon + ".txt        2    A  5/03/1980  9:07 U\\"},
        {"U", kanji7 + ".txt", kanji7 + ".txt        3    A  5/03/1980  9:07 U\\"},
        {"U", combining + ".txt",
         "       " + combining + ".txt        4    A  5/03/1980  9:07 U\\"},
    };
    expectRun(runVexil({R"(U\*.TXT)"}, fx.root), listing(fx, 'D', "U", lines),
              OPENING + summary("5"), 0);
}

// What a launcher makes of an empty argument on Windows: Wine writes it as
// "" in the command line, and the tail, divided with no quoting, holds one
// argument: the pattern "" searched from the root of the current drive,
// which matches nothing (on Linux the same argv shows the usage text).
TEST_F(Windows, EmptyArgumentIsTwoQuotes)
{
    vt::Fixture fx("vexil-wine-quotes");
    fx.dir("E", T1);
    fx.file("E/x.txt", 1, T1);
    fx.seal();
    mapDrive('D', fx.root);
    expectRun(runVexil({""}, fx.path("E")), "", OPENING + summary("0"), 0);
}

// Drives that do not exist, devices as directories, odd separators, names
// the system refuses: a clear end (the count, status 0), never a crash or a
// hang. Where the start exists, every listed line is counted.
struct BadRow {
    const char* label;
    std::string arg;
    const char* count; // nullptr: whatever was listed, counted
};

void PrintTo(const BadRow& row, std::ostream* os)
{
    *os << row.label;
}

class BadInput : public Windows, public ::testing::WithParamInterface<BadRow> { };

TEST_P(BadInput, EndsClearly)
{
    vt::Fixture fx("vexil-wine-bad");
    fx.dir("W", T1);
    fx.file("W/x.txt", 1, T1);
    fx.dir("E", T1);
    fx.seal();
    mapDrive('D', fx.root);
    vt::RunResult r = runVexil({GetParam().arg}, fx.path("E"));
    ASSERT_FALSE(r.timedOut) << "hung";
    EXPECT_TRUE(r.exited && r.code == 0) << vt::describe(r);
    size_t lines = 0;
    for (size_t at = r.out.find("\r\n"); at != std::string::npos; at = r.out.find("\r\n", at + 2))
        ++lines;
    if (GetParam().count) {
        EXPECT_TRUE(sameBytes("standard output", "", r.out));
    }
    std::string count = GetParam().count ? GetParam().count : std::to_string(lines);
    EXPECT_TRUE(sameBytes("console", OPENING + summary(count), r.err));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, BadInput,
    ::testing::Values(BadRow {"DriveNotMapped", R"(Q:\*.*)", "0"},
                      BadRow {"DriveNotMappedRelative", R"(Q:DOCS\*.*)", "0"},
                      BadRow {"ConAsDirectory", R"(CON\*.*)", "0"},
                      BadRow {"NulAsDirectory", R"(NUL\*.*)", "0"},
                      BadRow {"NulOnADrive", R"(D:\E\NUL\*.*)", "0"},
                      BadRow {"ComPortAsDirectory", R"(COM1\*.*)", "0"},
                      BadRow {"DeviceNamespace", R"(\\.\NUL\*.*)", "0"},
                      BadRow {"NulAsPattern", R"(D:\E\NUL)", "0"},
                      BadRow {"ServerThatIsNot", R"(\\NOSERVER\SHARE\*.*)", "0"},
                      BadRow {"ForbiddenCharacters", R"(D:\W<>|\*.*)", "0"},
                      BadRow {"DoubledBackslashes", R"(D:\\W\\*.TXT)", nullptr},
                      BadRow {"DoubledSlashes", "D://W//*.TXT", nullptr},
                      BadRow {"TrailingDotsAndBlanks", "D:\\W...\\*.TXT", nullptr}),
    vt::RowLabel());

} // namespace
