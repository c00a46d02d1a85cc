// Arguments that are odd or hostile: patterns of nothing but wildcards, every
// printable byte, very long arguments, bytes of 0x80 and up. None may crash
// the program or make it look anywhere the pattern does not name.
#include "cases.h"
#include "harness.h"

namespace e2e {
namespace {

struct Wild : vt::Fixture {
    Wild() : vt::Fixture("vexil-wild")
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

std::vector<Line> only(std::initializer_list<const char*> names)
{
    return linesNamed(W_ALL, names);
}

struct WildRow {
    const char* label;
    std::string arg;
    std::vector<Line> lines;
};

void PrintTo(const WildRow& row, std::ostream* os)
{
    *os << row.label;
}

class Wildcards : public ::testing::TestWithParam<WildRow> { };

TEST_P(Wildcards, MatchAsEightThreeKeys)
{
    Wild fx;
    vt::RunResult r = runVexil({GetParam().arg}, fx.root);
    expectRun(r, listing(fx, "W", GetParam().lines),
              console({"W\\"}, std::to_string(GetParam().lines.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(
    OnlyWildcards, Wildcards,
    ::testing::Values(
        WildRow {"Star", R"(W\*)", W_ALL}, WildRow {"StarDotStar", R"(W\*.*)", W_ALL},
        WildRow {"AllQuestionMarks", R"(W\????????.???)", W_ALL},
        // "?" is "?.*": a base of at most one character (an empty one too);
        // c.d.e has the base "c" by its first dot.
        WildRow {"OneQuestionMark", R"(W\?)", only({".", "a", ".profile", "x.y", "c.d.e"})},
        WildRow {"ShortExtension", R"(W\*.?)", only({".", "..", "a", "x.y", "c.d.e"})},
        WildRow {"TwoAndTwo", R"(W\??.??)", only({".", "..", "a", "x.y", "ab.cd"})},
        // What follows a star in its part is ignored.
        WildRow {"AfterStarIgnored", R"(W\*Q.*Z)", W_ALL},
        // A 100 KB argument whose name and extension parts are cut to 8 and 3.
        WildRow {"HundredKilobytes",
                 "W\\" + std::string(50000, '?') + "." + std::string(50000, '?'), W_ALL}),
    vt::RowLabel());

// Arguments whose start directory does not exist: the status line shows it
// as the console shows outside text, nothing is listed, the run ends with a
// count of 0.
struct OddRow {
    const char* label;
    std::string arg;
    std::string shown; // the status line's text
};

void PrintTo(const OddRow& row, std::ostream* os)
{
    *os << row.label;
}

std::string bytes(int from, int to)
{
    std::string s;
    for (int b = from; from <= to ? b <= to : b >= to; from <= to ? ++b : --b)
        s += static_cast<char>(b);
    return s;
}

class OddArgument : public ::testing::TestWithParam<OddRow> { };

TEST_P(OddArgument, EndsNormallyWithNothingFound)
{
    Wild fx;
    vt::RunResult r = runVexil({GetParam().arg}, fx.path("E"));
    expectRun(r, "", console({GetParam().shown}, "0"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, OddArgument,
    ::testing::Values(
        // Every byte from 0x21 to 0xFF: the directory part ends at the backslash
        // 0x5C, the last separator or colon.
        OddRow {"EveryByteRising", bytes(0x21, 0xFF), bytes(0x21, 0x5C)},
        // Falling, the slash 0x2F is the last of them: the directory part runs
        // from 0xFF to it and, ending with a separator, gets no backslash. Not
        // valid UTF-8, so every byte of 0x7F and up shows as "?".
        OddRow {"EveryByteFalling", bytes(0xFF, 0x21), std::string(129, '?') + bytes(0x7E, 0x2F)},
        OddRow {"HundredKilobyteDirectory",
                [] {
                    std::string s;
                    for (int i = 0; i < 50000; ++i)
                        s += "x\\";
                    return s + "*.*";
                }(),
                [] {
                    std::string s;
                    for (int i = 0; i < 50000; ++i)
                        s += "x\\";
                    return s;
                }()},
        OddRow {"ComponentTooLong", std::string(100000, 'A') + "\\*.TXT",
                std::string(100000, 'A') + "\\"},
        OddRow {"ColonAlone", ":", ":\\"}, OddRow {"DigitIsNoDrive", "1:\\*.*", "1:\\"},
        OddRow {"HighBytesInDirectory", "\x80\xff\\*.*", "??\\"}),
    vt::RowLabel());

// Bytes of 0x80 and up in the pattern are compared exactly and match none of
// the entries here; the status line shows the (existing) start directory.
TEST(OddArgument, HighBytesInPattern)
{
    Wild fx;
    vt::RunResult r = runVexil({"W\\\xff\xfe*.*"}, fx.root);
    expectRun(r, "", console({"W\\"}, "0"), 0);
}

} // namespace
} // namespace e2e
