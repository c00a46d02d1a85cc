// The loop check over levels that stand for the same directory more than
// once, as a bind mount or a path typed through one gives: the directories
// of made-up devices and inodes, so that the table can name the cases a
// real tree here cannot make. Each row is a script of steps down, up and
// questions, with the answer each question must get.
#include "levelsteps.h"
#include "cases.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace {

// Directories by letter; A2 is A's inode on another device.
struct Identity {
    dev_t dev;
    ino_t ino;
};
const Identity A = {0x7e57001, 100}, B = {0x7e57001, 101}, C = {0x7e57001, 102},
               A2 = {0x7e57002, 100};

enum Op {
    TYPED,  // down into a directory the user typed, not read
    START,  // down into the last one typed, the start, read
    WALKED, // down into a directory the walk entered
    UP,     // back up one level
    IS,     // the loop check must say yes
    IS_NOT  // the loop check must say no
};

struct Step {
    Op op;
    Identity dir;
};

struct LoopRow {
    const char* label;
    std::vector<Step> steps;
};

void PrintTo(const LoopRow& row, std::ostream* os)
{
    *os << row.label;
}

const Identity NONE = {0, 0};

const LoopRow rows[] = {
    // Catches a check by inode alone: a directory of another file system
    // with the same inode would be taken for a loop and never searched.
    {"SameInodeOtherDevice", {{START, B}, {WALKED, A}, {IS_NOT, A2}, {IS, A}, {IS, B}}},
    // The levels typed on the way to the start do not count; the start
    // does. Catches every level counted: a start inside a directory that a
    // bind mount below it leads back to would find nothing there.
    {"TypedLevelsDoNotCount", {{TYPED, A}, {START, B}, {WALKED, C}, {IS_NOT, A}, {IS, B}, {IS, C}}},
    // A typed directory met again below the start, walked, then left.
    // Catches the mark of the deeper copy kept once it is left (the
    // directory refused for ever after), and the shallower copy lost when
    // the deeper one goes (walked into again, the set must hold it again).
    {"DeeperCopyLeft",
     {{TYPED, A},
      {START, B},
      {WALKED, A},
      {IS, A},
      {WALKED, C},
      {IS, A},
      {UP, NONE},
      {UP, NONE},
      {IS_NOT, A},
      {IS, B},
      {IS_NOT, C},
      {WALKED, A},
      {IS, A},
      {UP, NONE},
      {IS_NOT, A}}},
    // The start typed through itself (a bind of A inside A): both copies
    // typed, the deeper one read. Catches the set keeping only one level
    // per directory: it would answer for the shallower, unread one.
    {"StartTypedThroughItself", {{TYPED, A}, {START, A}, {IS, A}, {UP, NONE}, {IS_NOT, A}}},
};

class LevelsLoop : public ::testing::TestWithParam<LoopRow> {
protected:
    void TearDown() override { lt::leaveAll(); }
};

TEST_P(LevelsLoop, AnswersForEveryCopyOfADirectory)
{
    struct stat st;
    ASSERT_TRUE(startBase(false, st));
    int at = 0;
    for (const Step& step : GetParam().steps) {
        at++;
        struct stat dir = {};
        dir.st_dev = step.dir.dev;
        dir.st_ino = step.dir.ino;
        switch (step.op) {
        case TYPED:
        case START:
        case WALKED: {
            Level& level = nextLevel();
            level.hostName = "made-up";
            level.node = nullptr;
            // Opened when needed: these directories have no descriptor.
            addLevel(-1, dir, step.op == WALKED, 0);
            levels[depth - 1].read = step.op != TYPED;
            break;
        }
        case UP:
            leaveLevelsBelow(depth - 2);
            break;
        case IS:
        case IS_NOT:
            EXPECT_EQ(isBeingWalked(dir), step.op == IS)
                << "step " << at << ", inode " << step.dir.ino << ", depth " << depth;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LevelsLoop, ::testing::ValuesIn(rows), vt::RowLabel());

} // namespace
