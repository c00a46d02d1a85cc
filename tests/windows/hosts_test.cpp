// The end-to-end cases that hold on every host (tests/support/tables.h), run
// by vexil.exe under Wine on the same fixtures, mapped as drive D: the
// argument's forms and where the walk starts, the walk's order, wildcards,
// requests for the usage text and the version, odd arguments. The same
// listing bytes, console texts (without a console: standard error) and exit
// status as the Linux build gives; only the order within a directory is the
// system's own.
#include "cases.h"
#include "wine.h"

namespace {

using e2e::OPENING, e2e::USAGE, e2e::summary, e2e::expectRun;
using namespace wine;

class Hosts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prefix().skipped.empty())
            GTEST_SKIP() << prefix().skipped;
    }
};

class Search : public Hosts, public ::testing::WithParamInterface<vt::SearchCase> { };

TEST_P(Search, ListsExactly)
{
    const vt::SearchCase& c = GetParam();
    vt::Docs& fx = vt::docs();
    mapDrive('D', fx.root);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(vt::onHost(vt::HOST_WINDOWS, fx, a));
    std::string typed = vt::onHost(vt::HOST_WINDOWS, fx, c.typed);
    std::string out = c.missing ? "" : listing(fx, 'D', c.start, vt::withTyped(c.lines, typed));
    expectRun(runVexil(args, fx.path(c.cwd)), out, OPENING + summary(c.count), 0);
}

INSTANTIATE_TEST_SUITE_P(ExampleTable, Search,
                         ::testing::ValuesIn(vt::exampleRows(vt::HOST_WINDOWS)), vt::RowLabel());
INSTANTIATE_TEST_SUITE_P(StartDirectory, Search,
                         ::testing::ValuesIn(vt::startDirectoryRows(vt::HOST_WINDOWS)),
                         vt::RowLabel());

class Walk : public Hosts, public ::testing::WithParamInterface<vt::WalkRow> { };

// Subdirectories before a directory's own matches, whatever the pattern;
// hidden ones (a leading dot, as Wine marks them) entered and listed.
TEST_P(Walk, ListsInWalkOrder)
{
    vt::Tree fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.root), listing(fx, 'D', "top", GetParam().lines),
              OPENING + summary(GetParam().count), 0);
}

INSTANTIATE_TEST_SUITE_P(Tree, Walk, ::testing::ValuesIn(vt::walkRows(vt::HOST_WINDOWS)),
                         vt::RowLabel());

class Wildcards : public Hosts, public ::testing::WithParamInterface<vt::WildRow> { };

TEST_P(Wildcards, MatchAsEightThreeKeys)
{
    vt::Wild fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.root), listing(fx, 'D', "W", GetParam().lines),
              OPENING + summary(std::to_string(GetParam().lines.size())), 0);
}

INSTANTIATE_TEST_SUITE_P(OnlyWildcards, Wildcards,
                         ::testing::ValuesIn(vt::wildcardRows(vt::HOST_WINDOWS)), vt::RowLabel());

class Usage : public Hosts, public ::testing::WithParamInterface<vt::UsageRow> { };

TEST_P(Usage, ShowsTitleAndUsage)
{
    expectRun(runVexil(GetParam().args, vt::docs().root), "", USAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(ArgumentCount, Usage, ::testing::ValuesIn(vt::usageRows(vt::HOST_WINDOWS)),
                         vt::RowLabel());

class Requests : public Hosts, public ::testing::WithParamInterface<vt::RequestRow> { };

// /?, -h and --help: the usage text on standard output; --version the
// version; status 0, nothing searched.
TEST_P(Requests, AnswerOnStandardOutput)
{
    std::string out = GetParam().answer == vt::Answer::Usage
        ? USAGE
        : std::string("vexil ") + VEXIL_VERSION + "\r\n";
    expectRun(runVexil(GetParam().args, vt::docs().root), out, "", 0);
}

INSTANTIATE_TEST_SUITE_P(HelpArguments, Requests,
                         ::testing::ValuesIn(vt::requestRows(vt::HOST_WINDOWS)), vt::RowLabel());

// Odd arguments whose start directory does not exist or cannot be: nothing
// listed, the count of 0, status 0, never a crash or a hang. (Without a
// console no status line shows what the run made of the directory part.)
class OddArgument : public Hosts, public ::testing::WithParamInterface<vt::OddRow> { };

TEST_P(OddArgument, EndsNormallyWithNothingFound)
{
    vt::Wild fx;
    mapDrive('D', fx.root);
    expectRun(runVexil({GetParam().arg}, fx.path("E")), "", OPENING + summary("0"), 0);
}

INSTANTIATE_TEST_SUITE_P(BadInput, OddArgument, ::testing::ValuesIn(vt::oddRows(vt::HOST_WINDOWS)),
                         vt::RowLabel());

} // namespace
