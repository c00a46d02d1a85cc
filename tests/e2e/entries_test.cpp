// What a listing line shows for each kind of entry: the flags of each host
// attribute, links, sizes wider than their field and past 32 bits, dates
// at and beyond the ends of the DOS range, names counted in terminal
// columns, and names holding control bytes.
#include <errno.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(Entries, FlagsSizesAndDates)
{
    vt::Fixture fx("vexil-entries");
    std::vector<Line> lines = {
        {"A/sub", ".", R"(           .   Directory   5/03/1980  9:07 A\sub\)"},
        {"A/sub", "..", R"(          ..   Directory  21/11/1980 14:30 A\sub\)"},
        {"A", ".", R"(           .   Directory  21/11/1980 14:30 A\)"},
        {"A", "..", R"(          ..   Directory  10/10/2010 10:10 A\)"},
        {"A", "plain.txt", R"(   plain.txt      512    A  5/03/1980  9:07 A\)"},
        {"A", "ro.txt", R"(      ro.txt       10 R  A 21/11/1980 14:30 A\)"},
        {"A", ".hidden", R"(     .hidden       20  H A 31/12/2024 23:59 A\)"},
        {"A", ".rohid", R"(      .rohid       30 RH A  9/01/1999  0:05 A\)"},
        {"A", "fifo", R"(        fifo        0   SA  5/03/1980  9:07 A\)"},
        {"A", "rofifo", R"(      rofifo        0 R SA 21/11/1980 14:30 A\)"},
        {"A", "sock", R"(        sock        0   SA 31/12/2024 23:59 A\)"},
        {"A", "link", R"(        link        9    A  9/01/1999  0:05 A\)"},
        {"A", "dirlink", R"(     dirlink        3    A 10/10/2010 10:10 A\)"},
        {"A", "sub", R"(         sub   Directory   5/03/1980  9:07 A\)"},
        {"A", "big.bin", R"(     big.bin 123456789    A  5/03/1980  9:07 A\)"},
        {"A", "exact.bin", R"(   exact.bin 99999999    A 21/11/1980 14:30 A\)"},
        {"A", "epoch.txt", R"(   epoch.txt        0    A  1/01/1980  0:00 A\)"},
        {"A", "neg.txt", R"(     neg.txt        1    A  1/01/1980  0:00 A\)"},
        {"A", "pre80.txt", R"(   pre80.txt        2    A  1/01/1980  0:00 A\)"},
        {"A", "y1980.txt", R"(   y1980.txt        3    A  1/01/1980  0:00 A\)"},
        {"A", "oct.txt", R"(     oct.txt        4    A  7/10/2001  8:00 A\)"},
        {"A", "leap.txt", R"(    leap.txt        5    A 29/02/2040 12:34 A\)"},
        {"A", "last.txt", R"(    last.txt        6    A 31/12/2107 23:59 A\)"},
        {"A", "future.txt", R"(  future.txt        7    A 31/12/2107 23:59 A\)"},
        {"A", "longname.extension", R"(longname.extension        8    A  9/01/1999  0:05 A\)"},
    };
    fx.dir("A", T2);
    fx.file("A/plain.txt", 512, T1);
    fx.file("A/ro.txt", 10, T2, 0444);
    fx.file("A/.hidden", 20, T3);
    fx.file("A/.rohid", 30, T4, 0400);
    fx.fifo("A/fifo", T1);
    fx.fifo("A/rofifo", T2, 0444);
    fx.socket("A/sock", T3);
    fx.symlink("A/link", "plain.txt", T4);
    fx.symlink("A/dirlink", "sub", T5);
    fx.dir("A/sub", T1, 0555);
    fx.file("A/big.bin", 123456789, T1);
    fx.file("A/exact.bin", 99999999, T2);
    fx.file("A/epoch.txt", 0, 0);
    fx.file("A/neg.txt", 1, vt::utc(1960, 5, 5, 5, 5, 5));
    fx.file("A/pre80.txt", 2, vt::utc(1979, 12, 31, 23, 59, 59));
    fx.file("A/y1980.txt", 3, vt::utc(1980, 1, 1, 0, 0, 0));
    fx.file("A/oct.txt", 4, vt::utc(2001, 10, 7, 8, 0, 1));
    fx.file("A/leap.txt", 5, vt::utc(2040, 2, 29, 12, 34, 56));
    fx.file("A/last.txt", 6, vt::utc(2107, 12, 31, 23, 59, 59));
    fx.file("A/future.txt", 7, vt::utc(2200, 6, 15, 12, 0, 0));
    fx.file("A/longname.extension", 8, T4);
    // Past 32 bits, where the file system allows such a size.
    try {
        fx.file("A/huge.bin", 5000000000LL, T3);
        lines.push_back({"A", "huge.bin", R"(    huge.bin 5000000000    A 31/12/2024 23:59 A\)"});
    } catch (const std::system_error&) {
    }
    // A device, where the test may make one.
    if (mknod(fx.path("A/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fx.stamp("A/null", T4);
        lines.push_back({"A", "null", R"(        null        0   SA  9/01/1999  0:05 A\)"});
    }
    fx.rootTime(T5);
    fx.seal();
    vt::RunResult r = runVexil({R"(A\*.*)"}, fx.root);
    expectRun(r, listing(fx, "A", lines),
              console({R"(A\)", R"(A\sub\)"}, std::to_string(lines.size())), 0);
}

// Stamps are the host's local time: the zone moves the hour and, across
// midnight, the date; a local time before 1980 still shows the floor.
TEST(Entries, StampsInLocalTime)
{
    vt::Fixture fx("vexil-zone");
    fx.dir("Z", T2);
    fx.file("Z/a.txt", 1, T1);
    fx.file("Z/b.txt", 2, T3);
    fx.file("Z/c.txt", 3, vt::utc(1980, 1, 1, 0, 0, 0));
    fx.seal();
    struct Row {
        const char* tz;
        const char* a;
        const char* b;
        const char* c;
    } rows[] = {
        {"TZ=XST-9", "  5/03/1980 18:07", "  1/01/2025  8:59", "  1/01/1980  9:00"},
        {"TZ=XST+1", "  5/03/1980  8:07", " 31/12/2024 22:59", "  1/01/1980  0:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tz);
        vt::RunSpec s = spec({R"(Z\*.TXT)"}, fx.root);
        s.env = {row.tz};
        std::vector<Line> lines = {
            {"Z", "a.txt", std::string("       a.txt        1    A") + row.a + " Z\\"},
            {"Z", "b.txt", std::string("       b.txt        2    A") + row.b + " Z\\"},
            {"Z", "c.txt", std::string("       c.txt        3    A") + row.c + " Z\\"},
        };
        expectRun(vt::run(s), listing(fx, "Z", lines), console({"Z\\"}, "3"), 0);
    }
}

// Names take the columns a terminal gives them: padding to 12 counts
// columns, not bytes; a name that is not valid UTF-8 takes a column a byte.
// The listing keeps every byte. On the console a valid name shows as it is
// and a text that is not valid UTF-8 shows "?" for each byte of 0x80 and up.
TEST(Entries, NamesCountedInColumns)
{
    vt::Fixture fx("vexil-utf8");
    const std::string eAcute = "\xc3\xa9";                // U+00E9, one column
    const std::string nihon = "\xe6\x97\xa5\xe6\x9c\xac"; // two wide characters
    const std::string kanji7
        = "\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2\xe5\xad\x97\xe6\xbc\xa2";
    const std::string combining = "e\xcc\x81"; // e and U+0301, one column
    const std::string c1 = "a\xc2\x85"
                           "b"; // U+0085: no width, counts one
    const std::string invalid = "\xff\xfe.txt";
    const std::string badDir = "\xc3\xa9\xff"; // valid, then a stray byte
    fx.dir("U", T2);
    fx.file("U/" + eAcute + ".txt", 1, T1);
    fx.file("U/" + nihon + ".txt", 2, T1);
    fx.file("U/" + kanji7 + ".txt", 3, T1);
    fx.file("U/" + combining + ".txt", 4, T1);
    fx.file("U/" + c1, 5, T1);
    fx.file("U/" + invalid, 6, T1);
    fx.dir("U/" + eAcute, T3);
    fx.dir("U/" + badDir, T4);
    fx.rootTime(T5);
    fx.seal();
    std::vector<Line> lines = {
        {"U/" + eAcute, ".", "           .   Directory  31/12/2024 23:59 U\\" + eAcute + "\\"},
        {"U/" + eAcute, "..", "          ..   Directory  21/11/1980 14:30 U\\" + eAcute + "\\"},
        {"U/" + badDir, ".", "           .   Directory   9/01/1999  0:05 U\\" + badDir + "\\"},
        {"U/" + badDir, "..", "          ..   Directory  21/11/1980 14:30 U\\" + badDir + "\\"},
        {"U", ".", R"(           .   Directory  21/11/1980 14:30 U\)"},
        {"U", "..", R"(          ..   Directory  10/10/2010 10:10 U\)"},
        {"U", eAcute + ".txt", "       " + eAcute + ".txt        1    A  5/03/1980  9:07 U\\"},
        {"U", nihon + ".txt", "    " + nihon + ".txt        2    A  5/03/1980  9:07 U\\"},
        {"U", kanji7 + ".txt", kanji7 + ".txt        3    A  5/03/1980  9:07 U\\"},
        {"U", combining + ".txt",
         "       " + combining + ".txt        4    A  5/03/1980  9:07 U\\"},
        {"U", c1, "         " + c1 + "        5    A  5/03/1980  9:07 U\\"},
        {"U", invalid, "      " + invalid + "        6    A  5/03/1980  9:07 U\\"},
        {"U", eAcute, "           " + eAcute + "   Directory  31/12/2024 23:59 U\\"},
        {"U", badDir, "         " + badDir + "   Directory   9/01/1999  0:05 U\\"},
    };
    std::vector<std::string> texts;
    for (const std::string& rel : entered(fx, "U")) {
        if (rel == "U")
            texts.push_back("U\\");
        else if (rel == "U/" + eAcute)
            texts.push_back("U\\" + eAcute + "\\");
        else
            texts.push_back("U\\???\\");
    }
    ASSERT_EQ(texts.size(), 3u);
    expectWalk(spec({R"(U\*.*)"}, fx.root), listing(fx, "U", lines), texts, "14");
}

// Names holding control bytes: kept byte for byte in a listing file, shown
// with "?" for each control byte or C1 code point on the console. A
// directory whose name holds a backslash is listed but not entered.
TEST(Entries, ControlBytesInNames)
{
    vt::Fixture fx("vexil-ctl");
    const std::string ctlDir = "d\x01\x1b[2J\x7f";
    const std::string c1Dir = "x\xc2\x9b"
                              "2J"; // U+009B, the 8-bit CSI
    const std::string bell = "f\x07\x1b.txt";
    fx.dir("C", T2);
    fx.dir("C/" + ctlDir, T1);
    fx.file("C/" + ctlDir + "/" + bell, 9, T3);
    fx.dir("C/" + c1Dir, T4);
    fx.dir("C/a\\b", T5);
    fx.file("C/a\\b/inner.txt", 1, T1);
    fx.file("C/tab\there", 10, T1);
    fx.file("C/nl\nname", 11, T1);
    fx.rootTime(T5);
    fx.seal();
    std::vector<Line> lines = {
        {"C/" + ctlDir, ".", "           .   Directory   5/03/1980  9:07 C\\" + ctlDir + "\\"},
        {"C/" + ctlDir, "..", "          ..   Directory  21/11/1980 14:30 C\\" + ctlDir + "\\"},
        {"C/" + ctlDir, bell,
         "     " + bell + "        9    A 31/12/2024 23:59 C\\" + ctlDir + "\\"},
        {"C/" + c1Dir, ".", "           .   Directory   9/01/1999  0:05 C\\" + c1Dir + "\\"},
        {"C/" + c1Dir, "..", "          ..   Directory  21/11/1980 14:30 C\\" + c1Dir + "\\"},
        {"C", ".", R"(           .   Directory  21/11/1980 14:30 C\)"},
        {"C", "..", R"(          ..   Directory  10/10/2010 10:10 C\)"},
        {"C", ctlDir, "     " + ctlDir + "   Directory   5/03/1980  9:07 C\\"},
        {"C", c1Dir, "        " + c1Dir + "   Directory   9/01/1999  0:05 C\\"},
        {"C", "a\\b", R"(         a\b   Directory  10/10/2010 10:10 C\)"},
        {"C", "tab\there", "    tab\there       10    A  5/03/1980  9:07 C\\"},
        {"C", "nl\nname", "     nl\nname       11    A  5/03/1980  9:07 C\\"},
    };
    std::vector<std::string> texts;
    for (const std::string& rel : entered(fx, "C")) {
        if (rel == "C")
            texts.push_back("C\\");
        else if (rel == "C/" + ctlDir)
            texts.push_back("C\\d??[2J?\\");
        else
            texts.push_back("C\\x?2J\\");
    }
    ASSERT_EQ(texts.size(), 3u);
    vt::RunSpec s = spec({R"(C\*.*)"}, fx.root);
    vt::Fixture outDir("vexil-ctl-out");
    std::string outFile = outDir.path("listing");
    s.out = vt::toFile(outFile);
    expectWalk(s, listing(fx, "C", lines), texts, "12");
}

} // namespace
} // namespace e2e
