// The levels of the directory search under a random walk over a temporary
// tree: after every step down or up, the loop check answers for every
// directory of the tree what a look at each level in use would answer, and
// the levels hold few descriptors, however deep.
#include "levelsteps.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A spine of directories `s`, each with two leaves `a` and `b` beside the
// next one: deep enough that the levels' set grows several times over.
const int SPINE = 150;
// The levels keep at most this many descriptors, the base's included.
const int MOST_OPEN = 16;

struct Probe {
    std::string path;
    dev_t dev;
    ino_t ino;
};

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return remove(path);
}

class Levels : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vexil-levels.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        std::string dir = root;
        for (int i = 0; i <= SPINE; i++) {
            addProbe(dir);
            if (i == SPINE)
                break;
            for (const char* leaf : {"a", "b"}) {
                ASSERT_EQ(mkdir((dir + "/" + leaf).c_str(), 0755), 0);
                addProbe(dir + "/" + leaf);
            }
            dir += "/s";
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        }
        ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
        ASSERT_EQ(chdir(root.c_str()), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(cwd), 0);
        nftw(root.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    void addProbe(const std::string& path)
    {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        probes.push_back({path, st.st_dev, st.st_ino});
    }

    std::string root;
    char cwd[4096];
    std::vector<Probe> probes;
};

// What the loop check must say: one of the levels in use that counts (walked
// or read) is the directory.
bool anyLevelIs(const Probe& probe)
{
    for (size_t i = 0; i < depth; i++)
        if ((levels[i].walked || levels[i].read) && levels[i].dev == probe.dev
            && levels[i].ino == probe.ino)
            return true;
    return false;
}

int levelsHoldingDescriptors()
{
    int open = 0;
    for (size_t i = 0; i < depth; i++)
        open += levels[i].fd >= 0;
    return open;
}

// The level below the deepest, as the directory search adds one: opened
// below its parent, refused if it is already being walked.
void goDown(const char* name, std::mt19937& random)
{
    ASSERT_TRUE(ensureOpen(depth - 1));
    Level& level = nextLevel();
    level.hostName = name;
    level.node = nullptr;
    int fd = openDirectory(levels[depth - 1].fd, name, false);
    ASSERT_GE(fd, 0) << name;
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_FALSE(isBeingWalked(st)) << "a directory met once taken for a loop, at depth " << depth;
    addLevel(fd, st, true, 0);
    // Read or not: a walked level counts either way.
    levels[depth - 1].read = random() % 2 == 0;
}

TEST_F(Levels, LoopCheckAndDescriptorsUnderRandomWalk)
{
    struct stat st;
    ASSERT_TRUE(startBase(false, st));
    std::mt19937 random(1);
    auto check = [&](const char* after) {
        // The base is neither walked nor read, yet may count once read.
        levels[0].read = random() % 2 == 0;
        for (const Probe& probe : probes) {
            struct stat seen = {};
            seen.st_dev = probe.dev;
            seen.st_ino = probe.ino;
            ASSERT_EQ(isBeingWalked(seen), anyLevelIs(probe))
                << probe.path << " after " << after << " to " << depth;
        }
        ASSERT_LE(levelsHoldingDescriptors(), MOST_OPEN) << "after " << after << " to " << depth;
    };
    // Down the spine to a depth, a leaf entered and left on the way now and
    // then; then up to a shallower depth, at once or a level at a time.
    for (int round = 0; round < 20; round++) {
        size_t target = 1 + random() % SPINE;
        if (round == 0)
            target = SPINE;
        while (depth <= target) {
            if (random() % 4 == 0) {
                ASSERT_NO_FATAL_FAILURE(goDown(random() % 2 ? "a" : "b", random));
                ASSERT_NO_FATAL_FAILURE(check("a leaf"));
                leaveLevelsBelow(depth - 2);
                ASSERT_NO_FATAL_FAILURE(check("leaving a leaf"));
            }
            ASSERT_NO_FATAL_FAILURE(goDown("s", random));
            ASSERT_NO_FATAL_FAILURE(check("down"));
        }
        size_t to = random() % target;
        if (random() % 2) {
            leaveLevelsBelow(to);
            ASSERT_NO_FATAL_FAILURE(check("up at once"));
        } else {
            while (depth > to + 1) {
                leaveLevelsBelow(depth - 2);
                ASSERT_NO_FATAL_FAILURE(check("up"));
            }
        }
        ASSERT_EQ(depth, to + 1);
    }
    lt::leaveAll();
}

} // namespace
