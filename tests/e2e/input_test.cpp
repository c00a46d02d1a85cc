// Arguments that are odd or hostile: patterns of nothing but wildcards, every
// printable byte, very long arguments, bytes of 0x80 and up. None may crash
// the program or make it look anywhere the pattern does not name.
#include "cases.h"
#include "harness.h"

namespace e2e {
namespace {

using vt::Wild;

class Wildcards : public ::testing::TestWithParam<vt::WildRow> { };

TEST_P(Wildcards, MatchAsEightThreeKeys)
{
    Wild fx;
    vt::RunResult r = runVexil({GetParam().arg}, fx.root);
    expectRun(r, listing(fx, "W", GetParam().lines),
              console({"W\\"}, std::to_string(GetParam().lines.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(OnlyWildcards, Wildcards,
                         ::testing::ValuesIn(vt::wildcardRows(vt::HOST_LINUX)), vt::RowLabel());

// A status text as a terminal of 80 columns shows it: whole when it fits in
// 79, otherwise its first 38 and last 38 columns around "..." (every text
// here is one column a byte).
std::string fitted(const std::string& text)
{
    if (text.size() <= 79)
        return text;
    return text.substr(0, 38) + "..." + text.substr(text.size() - 38);
}

// Arguments whose start directory does not exist: nothing is listed, the
// run ends with a count of 0; on a terminal the status line shows the
// directory part as the console shows outside text.
class OddArgument : public ::testing::TestWithParam<vt::OddRow> { };

TEST_P(OddArgument, EndsNormallyWithNothingFound)
{
    Wild fx;
    expectWalk(spec({GetParam().arg}, fx.path("E")), "", {fitted(GetParam().shown)}, "0");
}

INSTANTIATE_TEST_SUITE_P(BadInput, OddArgument, ::testing::ValuesIn(vt::oddRows(vt::HOST_LINUX)),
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
