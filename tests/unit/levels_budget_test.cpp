// The one budget of descriptors under a low open-file limit (`ulimit -n`):
// each row runs in a child process of its own that lowers the limit before
// the budget is first worked out, holds the descriptors of the process's
// own (the standard three, the terminal, the keys) and all that the
// read-ahead may hold, and then walks a chain of directories down and back
// up. The levels must fit in what is left without ever running out.
#include "levelsteps.h"
#include "platform/linux/search/budget.h"
#include "cases.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// What the budget keeps for the process itself: descriptors 0 to 7.
const int PROCESS_OWN = 8;
// The levels never keep more than this many, however high the limit.
const int MOST_LEVELS = 16;
// The read-ahead's share is capped.
const int MOST_READING = 8192;
// Deep enough that every limit's levels give descriptors up.
const int CHAIN = 40;

struct BudgetRow {
    const char* label;
    int limit;
};

void PrintTo(const BudgetRow& row, std::ostream* os)
{
    *os << row.label;
}

const BudgetRow rows[] = {
    {"Limit12", 12},     {"Limit16", 16},     {"Limit24", 24},       {"Limit64", 64},
    {"Limit1024", 1024}, {"Limit8192", 8192}, {"Limit18000", 18000},
};

// Open descriptors numbered from `low` to below `high`.
int openBetween(int low, int high)
{
    int count = 0;
    for (int fd = low; fd < high; fd++)
        count += fcntl(fd, F_GETFD) != -1;
    return count;
}

std::string said(const std::string& what, long value)
{
    return what + " (" + std::to_string(value) + ")";
}

// The child's work: "" when the budget held, else what went wrong. Catches
// the levels' share not shrinking with the limit (they would run out and
// drop all their descriptors at once, which shows as fewer held one level
// further down), a read-ahead share counted without the levels' (the same),
// an uncapped share at a high limit, and a share that starves at a fair
// one.
std::string walkUnderLimit(int limit)
{
    char name[] = "/tmp/vexil-budget.XXXXXX";
    if (mkdtemp(name) == nullptr)
        return "no temporary folder";
    std::string root = name, dir = root;
    for (int i = 0; i < CHAIN; i++) {
        dir += "/d";
        if (mkdir(dir.c_str(), 0755) != 0)
            return "mkdir " + dir;
    }
    // The limit first, and the budget worked out at once, as the run does
    // at its start: then the descriptors of the process's own are opened.
    // Descriptors the test's own frame left open count as the run's
    // inherited ones; the limit rises by as many, so that the shares are
    // those of a run that inherited none.
    int raised = limit + openBetween(3, limit + 64);
    rlimit old;
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    // The hard limit too: the budget raises a soft limit toward it.
    low.rlim_cur = static_cast<rlim_t>(raised);
    low.rlim_max = low.rlim_cur;
    if (setrlimit(RLIMIT_NOFILE, &low) != 0)
        return "setrlimit";
    startDescriptorBudget();
    std::vector<int> held;
    while (static_cast<int>(held.size()) < PROCESS_OWN - 3) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return "cannot open /dev/null";
        held.push_back(fd);
    }

    std::string why;
    int share = readingShare();
    if (share > MOST_READING)
        why = said("the read-ahead's share is past its cap", share);
    else if (share < raised / 4 && share != MOST_READING && raised >= 64)
        why = said("the read-ahead's share starves", share);
    for (int i = 0; why.empty() && i < share; i++) {
        int fd = dup(0);
        if (fd < 0)
            why = said("the read-ahead's share does not fit under the limit", share);
        held.push_back(fd);
    }
    struct stat st;
    if (why.empty() && (chdir(root.c_str()) != 0 || !startBase(false, st)))
        why = "no base";
    int before = 0;
    for (int i = 0; why.empty() && i < CHAIN; i++) {
        why = lt::enter("d", true);
        levels[depth - 1].read = true;
        int open = lt::levelsOpen();
        if (!why.empty())
            break;
        if (open < before)
            why = said("the levels ran out of descriptors at depth " + std::to_string(depth), open);
        else if (open > MOST_LEVELS || open > raised / 2)
            why = said("the levels hold too many", open);
        else if (levels[0].fd < 0 || levels[depth - 1].fd < 0 || levels[depth - 2].fd < 0)
            why = "the base or one of the two deepest levels gave up its descriptor";
        before = open;
    }
    // Back up: each level the walk comes back to gets its own directory
    // when it asks for it.
    while (why.empty() && depth > 1) {
        leaveLevelsBelow(depth - 2);
        if (!ensureOpen(depth - 1) || !lt::holdsItsDirectory(depth - 1))
            why = "level " + std::to_string(depth - 1) + " not got back on the way up";
    }
    lt::leaveAll();
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    if (chdir("/") != 0 && why.empty())
        why = "chdir";
    for (int i = CHAIN; i >= 0; i--) {
        rmdir(dir.c_str());
        dir.resize(dir.size() - 2);
    }
    return why;
}

class LevelsBudget : public ::testing::TestWithParam<BudgetRow> { };

TEST_P(LevelsBudget, LevelsFitBesideTheReadAheadsShare)
{
    // A child that runs this test alone from its start, so that the budget,
    // worked out once per process, is worked out under its limit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int limit = GetParam().limit;
    rlimit now;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < static_cast<rlim_t>(limit) + 64
        && geteuid() != 0)
        GTEST_SKIP() << "the hard open-file limit is " << now.rlim_max;
    EXPECT_EXIT(
        {
            std::string why = walkUnderLimit(limit);
            fprintf(stderr, "%s\n", why.empty() ? "budget held" : why.c_str());
            exit(why.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "budget held");
}

INSTANTIATE_TEST_SUITE_P(Rows, LevelsBudget, ::testing::ValuesIn(rows), vt::RowLabel());

// A soft limit below a high hard one (1,024 under 20,000 and more, as many
// systems start a shell) is raised, and the read-ahead gets its whole
// share: held at the soft limit, it could keep only a few hundred
// directories ahead of the walk.
TEST(LevelsBudgetRaise, ASoftLimitRisesTowardTheHardOne)
{
    rlimit now;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < 2 * MOST_READING + 64)
        GTEST_SKIP() << "the hard open-file limit is " << now.rlim_max;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit low;
            getrlimit(RLIMIT_NOFILE, &low);
            low.rlim_cur = 1024;
            setrlimit(RLIMIT_NOFILE, &low);
            int share = readingShare();
            getrlimit(RLIMIT_NOFILE, &low);
            fprintf(stderr, "share %d soft %ld\n", share, static_cast<long>(low.rlim_cur));
            exit(share == MOST_READING && low.rlim_cur >= 2 * MOST_READING + 16 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "share");
}

} // namespace
