// A level that gave up its descriptor gets it back: from the nearest open
// ancestor by the names of the levels between, or from its child's ".." as
// the walk leaves the child; and in either way only if what it gets is
// still its own directory. Each row walks a chain of directories deep
// enough that the shallow levels give up their descriptors, changes the
// tree, and then asks for one of them again.
#include "levelsteps.h"
#include "fixture.h"
#include "cases.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Levels 1 to DEEP, each a directory "d<k>" in the one above; with 16
// descriptors for the levels, levels 1 to 9 give theirs up.
const size_t DEEP = 24;
// The level asked for again; it gave its descriptor up.
const size_t ASKED = 6;
// Levels 1 to this one are typed by the user in the rows that say so.
const size_t TYPED = 9;

std::string nameOf(size_t k)
{
    std::string name = "d";
    name += std::to_string(k);
    return name;
}

std::string pathTo(size_t k)
{
    std::string path;
    for (size_t i = 1; i <= k; i++) {
        if (i > 1)
            path += '/';
        path += nameOf(i);
    }
    return path;
}

enum class Ask {
    Reopen, // ensureOpen(ASKED) from the deepest level
    Leave   // the walk leaves every level below ASKED
};

struct ReopenRow {
    const char* label;
    bool typed;                      // levels 1 to TYPED typed, not walked
    void (*before)(vt::Fixture& fx); // the tree changed before the walk, or null
    void (*after)(vt::Fixture& fx);  // the tree changed at the deepest level, or null
    Ask ask;
    bool ok; // Reopen: the level got its descriptor back; Leave: checked through ".."
};

void PrintTo(const ReopenRow& row, std::ostream* os)
{
    *os << row.label;
}

void move(vt::Fixture& fx, const std::string& from, const std::string& to)
{
    ASSERT_EQ(rename(fx.path(from).c_str(), fx.path(to).c_str()), 0) << from << " to " << to;
}

// d4 becomes a link to the directory it was, now d3/d4.real.
void linkForD4(vt::Fixture& fx)
{
    move(fx, pathTo(4), pathTo(3) + "/d4.real");
    ASSERT_EQ(symlink("d4.real", fx.path(pathTo(4)).c_str()), 0);
}

const ReopenRow rows[] = {
    // Catches a reopen that walks the names from the wrong ancestor or
    // leaves the level with a descriptor it reads from the middle.
    {"Intact", false, nullptr, nullptr, Ask::Reopen, true},
    // Another directory now bears the name. Catches a reopen that trusts
    // the name: the walk would list the new directory as the one it was in.
    {"ReplacedByAnother", false, nullptr,
     [](vt::Fixture& fx) {
         move(fx, pathTo(ASKED), pathTo(ASKED - 1) + "/old");
         fx.dir(pathTo(ASKED));
     },
     Ask::Reopen, false},
    // Catches the descriptors opened on the way kept open when the way is
    // lost: a walk through a changing tree would run out of them.
    {"MovedAway", false, nullptr,
     [](vt::Fixture& fx) { move(fx, pathTo(ASKED), "elsewhere/moved"); }, Ask::Reopen, false},
    // A walked directory above it swapped for a link to itself. Catches a
    // reopen that follows links: the walk never enters one.
    {"WalkedSwappedForLink", false, nullptr, linkForD4, Ask::Reopen, false},
    // The user typed the path through that link. Catches a reopen that never
    // follows links: the start would be lost once its descriptor is given up.
    {"TypedThroughLink", true, linkForD4, nullptr, Ask::Reopen, true},
    // The child moved to another parent: its ".." is not the level's
    // directory. Catches a ".." taken without checking which directory it
    // is (the walk would go on in the child's new parent); the level then
    // gets its own again by name.
    {"ChildMovedElsewhere", false, nullptr,
     [](vt::Fixture& fx) { move(fx, pathTo(ASKED + 1), "elsewhere/child"); }, Ask::Leave, false},
    // The level moved with its child: the names lead nowhere, the child's
    // ".." still leads to it. Catches a level got back by name alone.
    {"MovedWithItsChild", false, nullptr,
     [](vt::Fixture& fx) { move(fx, pathTo(ASKED), "elsewhere/level"); }, Ask::Leave, true},
};

class LevelsReopen : public ::testing::TestWithParam<ReopenRow> {
protected:
    void SetUp() override
    {
        fx.dir("elsewhere");
        fx.dir("d1");
        for (size_t k = 2; k <= DEEP; k++)
            fx.dir(pathTo(k));
        ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
        ASSERT_EQ(chdir(fx.root.c_str()), 0);
    }

    void TearDown() override
    {
        lt::leaveAll();
        EXPECT_EQ(chdir(cwd), 0);
    }

    vt::Fixture fx {"vexil-reopen"};
    char cwd[4096];
};

TEST_P(LevelsReopen, LevelGetsItsOwnDirectoryBackOrNone)
{
    const ReopenRow& row = GetParam();
    if (row.before) {
        ASSERT_NO_FATAL_FAILURE(row.before(fx));
    }
    struct stat st;
    ASSERT_TRUE(startBase(false, st));
    for (size_t k = 1; k <= DEEP; k++) {
        ASSERT_EQ(lt::enter(nameOf(k), !(row.typed && k <= TYPED)), "");
        // Its subdirectory is what the walk enters next: it was read.
        levels[depth - 1].read = true;
    }
    ASSERT_EQ(levels[ASKED].fd, -1) << "the level asked for kept its descriptor";
    if (row.after) {
        ASSERT_NO_FATAL_FAILURE(row.after(fx));
    }
    int held = lt::openDescriptors();

    if (row.ask == Ask::Reopen) {
        EXPECT_EQ(ensureOpen(ASKED), row.ok);
        if (row.ok) {
            EXPECT_TRUE(lt::holdsItsDirectory(ASKED));
            EXPECT_TRUE(levels[ASKED].fdAtStart) << "a reading would not seek to the start";
            EXPECT_EQ(lt::openDescriptors(), held + 1);
        } else {
            EXPECT_EQ(levels[ASKED].fd, -1);
            EXPECT_EQ(lt::openDescriptors(), held) << "descriptors left open by a failed reopen";
        }
        return;
    }
    leaveLevelsBelow(ASKED);
    ASSERT_EQ(depth, ASKED + 1);
    // The way up checked the level through ".." only where that leads to it,
    // and the level gets its own directory when it asks: through ".." or,
    // when that leads elsewhere, by name.
    EXPECT_EQ(reopened.known && reopened.level == ASKED, row.ok) << "the status through \"..\"";
    EXPECT_NE(levels[ASKED].fd >= 0 && !lt::holdsItsDirectory(ASKED), true)
        << "holds a descriptor of another directory";
    EXPECT_TRUE(ensureOpen(ASKED));
    EXPECT_TRUE(lt::holdsItsDirectory(ASKED));
    EXPECT_TRUE(levels[ASKED].fdAtStart);
}

INSTANTIATE_TEST_SUITE_P(Rows, LevelsReopen, ::testing::ValuesIn(rows), vt::RowLabel());

} // namespace
