// The lone arguments that ask about the program instead of naming files:
// /?, -h and --help write the usage text on standard output (where a pager
// takes it), --version the version; none of them searches. A wrong count of
// arguments keeps the usage text on the console. Lookalikes stay patterns.
#include <signal.h>

#include "cases.h"
#include "harness.h"

namespace e2e {
namespace {

// The working folder of these runs: a search from it would list its file.
struct Here : vt::Fixture {
    Here() : vt::Fixture("vexil-help")
    {
        file("x.txt", 1, T1);
        rootTime(T5);
        seal();
    }
};

// The answer to a request, as standard output gets it.
std::string answer(vt::Answer a)
{
    return a == vt::Answer::Usage ? USAGE : std::string("vexil ") + VEXIL_VERSION + "\r\n";
}

class Requests : public ::testing::TestWithParam<vt::RequestRow> { };

// Exactly the answer on standard output: nothing on the console (no opening
// line, no status line), status 0.
TEST_P(Requests, AnswerOnStandardOutput)
{
    Here fx;
    expectRun(runVexil(GetParam().args, fx.root), answer(GetParam().answer), "", 0);
}

INSTANTIATE_TEST_SUITE_P(HelpArguments, Requests,
                         ::testing::ValuesIn(vt::requestRows(vt::HOST_LINUX)), vt::RowLabel());

struct CountRow {
    const char* label;
    std::vector<std::string> args;
};

void PrintTo(const CountRow& row, std::ostream* os)
{
    *os << row.label;
}

class WrongCount : public ::testing::TestWithParam<CountRow> { };

// Not asked for: the title and usage on the console, nothing on standard
// output, status 0.
TEST_P(WrongCount, ShowsTitleAndUsageOnTheConsole)
{
    Here fx;
    expectRun(runVexil(GetParam().args, fx.root), "", USAGE, 0);
}

INSTANTIATE_TEST_SUITE_P(HelpArguments, WrongCount,
                         // (No argument at all: tests/e2e/arguments_test.cpp.) Beside another
                         // argument a request is one of two.
                         ::testing::Values(CountRow {"HelpAndPattern", {"/?", "*.TXT"}},
                                           CountRow {"ShortHelpTwice", {"-h", "-h"}}),
                         vt::RowLabel());

// The usage text's and the version's writes fail like any other, at the
// place of the listing buffer: the report on standard output (lost there)
// and on the console, the status says why, nothing of a search, of the
// usage or of a count appears.
TEST(OwnTexts, RefusedWrite)
{
    Here fx;
    struct Row {
        const char* label;
        const char* request;
        vt::Stream out;
        int code;
    } rows[] = {{"help into a full device", "--help", vt::devFull(), 101},
                {"help into a closed output", "--help", vt::closed(), 103},
                {"version into a full device", "--version", vt::devFull(), 101},
                {"version into a closed output", "--version", vt::closed(), 103}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        vt::RunSpec s = spec({row.request}, fx.root);
        s.out = row.out;
        vt::RunResult r = vt::run(s);
        EXPECT_TRUE(r.exited && r.code == row.code) << vt::describe(r);
        EXPECT_TRUE(sameBytes(
            "console", "Runtime error " + std::to_string(row.code) + " at 0001:0001.\r\n", r.err));
    }
}

// Lookalikes are patterns: each starts a search (here from the root of the
// drive), whose first console text is the opening line break, where the
// usage text would begin with its title. Only that is read before the run is
// killed, so that no test walks the whole host tree.
struct LookalikeRow {
    const char* label;
    const char* arg;
};

void PrintTo(const LookalikeRow& row, std::ostream* os)
{
    *os << row.label;
}

class Lookalike : public ::testing::TestWithParam<LookalikeRow> { };

TEST_P(Lookalike, IsAPattern)
{
    Here fx;
    vt::RunSpec s = spec({GetParam().arg}, fx.root);
    s.out = vt::devNull();
    s.pipeSize = 4096;
    vt::Child c = vt::start(s);
    vt::readAtLeast(c, OPENING.size());
    kill(c.pid, SIGKILL);
    vt::RunResult r = vt::finish(c);
    EXPECT_TRUE(sameBytes("start of the console", OPENING, r.err.substr(0, OPENING.size())));
}

INSTANTIATE_TEST_SUITE_P(NotRequests, Lookalike,
                         ::testing::Values(LookalikeRow {"UpperCaseShortHelp", "-H"},
                                           LookalikeRow {"DashQuestion", "-?"},
                                           LookalikeRow {"UpperCaseHelp", "--HELP"},
                                           LookalikeRow {"HelpWithValue", "--help=all"},
                                           LookalikeRow {"ShortVersion", "-V"},
                                           LookalikeRow {"SlashQuestionAndMore", "/?x"},
                                           LookalikeRow {"BackslashQuestion", "\\?"}),
                         vt::RowLabel());

} // namespace
} // namespace e2e
