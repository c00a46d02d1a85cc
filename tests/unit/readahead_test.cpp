// The read-ahead driven by a scripted walk over a temporary tree, through the
// directory search as the walk uses it: the walk's order of searches, each
// directory's subdirectories first, then its matches. What the walk lists
// must be what the tree holds, in its directory order; readings must have
// come from the workers; and once the walk has left everything and all
// requests are back, no node is left and no descriptor below the tree is
// open.
#include "platform/dirsearch.h"
#include "platform/linux/search/readahead.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool endsWithTxt(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
}

// What a walk does once, the first time it goes down, after the workers
// finished what they were asked for: nothing, or take the process's last
// descriptors.
void (*atFirstDescent)() = [] {};

// One line per match: the directory text and the name. The first time it
// goes down, it lets the workers finish what they were asked for, so that at
// least one reading is surely theirs; below that it races them.
void walk(const std::string& dir, std::vector<std::string>& listed, bool awaitFirst = false)
{
    DirEntry entry;
    std::string all = dir + "*.*";
    for (int status = beginSearch(all.data(), static_cast<unsigned>(all.size()), ATTR_ANY,
                                  DETAIL_NAME_AND_KIND, entry);
         status == 0; status = continueSearch(entry)) {
        std::string name(entry.name, entry.nameLength);
        if ((entry.attributes & ATTR_DIRECTORY) && name != "." && name != "..") {
            if (awaitFirst) {
                awaitReadings();
                atFirstDescent();
            }
            awaitFirst = false;
            walk(dir + name + "\\", listed);
        }
    }
    std::string matches = dir + "*.TXT";
    for (int status = beginSearch(matches.data(), static_cast<unsigned>(matches.size()), ATTR_ANY,
                                  DETAIL_FULL, entry);
         status == 0; status = continueSearch(entry))
        listed.push_back(dir + std::string(entry.name, entry.nameLength));
}

// The same, worked out from the tree itself.
void expected(const std::string& host, const std::string& dir, std::vector<std::string>& lines)
{
    for (const std::string& sub : vt::subdirOrder(host))
        expected(host + "/" + sub, dir + sub + "\\", lines);
    for (const std::string& name : vt::readdirOrder(host, vt::Dots::Dropped))
        if (endsWithTxt(name))
            lines.push_back(dir + name);
}

// Descriptors of this process open on anything below `root`.
std::vector<std::string> openBelow(const std::string& root)
{
    std::vector<std::string> found;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) {
        char target[4096] = {};
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).rfind(root, 0) == 0)
            found.push_back(target);
    }
    closedir(d);
    return found;
}

// Wide folders with subfolders, a chain, and folders of files only.
void buildTree(vt::Fixture& tree)
{
    for (int w = 0; w < 6; w++) {
        std::string wide = "w";
        wide += std::to_string(w);
        tree.dir(wide);
        for (int f = 0; f < 40; f++)
            tree.file(wide + "/f" + std::to_string(f) + (f % 3 ? ".txt" : ".dat"));
        for (int s = 0; s < 12; s++) {
            std::string sub = wide + "/s" + std::to_string(s);
            tree.dir(sub);
            tree.file(sub + "/in.txt");
            if (s % 4 == 0) {
                tree.dir(sub + "/deeper");
                tree.file(sub + "/deeper/d.txt");
            }
        }
    }
    std::string chain = "chain";
    tree.dir(chain);
    for (int i = 0; i < 60; i++) {
        chain += "/c";
        tree.dir(chain);
        tree.file(chain + "/x.txt");
    }
    tree.seal();
}

} // namespace

TEST(ReadAhead, ScriptedWalkTakesInWalkOrderAndLeavesNothing)
{
    // Decided at the first search of this process.
    setenv("VEXIL_THREADS", "4", 1);
    vt::Fixture tree("vexil-readahead");
    buildTree(tree);

    ASSERT_TRUE(readAheadOn()) << "no workers started";
    std::string top = tree.dos() + "\\";
    std::vector<std::string> listed, want;
    walk(top, listed, true);
    expected(tree.root, top, want);
    EXPECT_EQ(listed, want);
    EXPECT_GT(readingsTaken(), 0u) << "the walk read everything itself";

    // The walk goes elsewhere, to a folder with nothing to read ahead:
    // every level of the tree is left.
    vt::Fixture empty("vexil-readahead-empty");
    empty.seal();
    DirEntry entry;
    std::string elsewhere = empty.dos() + "\\*.*";
    beginSearch(elsewhere.data(), static_cast<unsigned>(elsewhere.size()), ATTR_ANY,
                DETAIL_NAME_AND_KIND, entry);
    settleReadAhead();
    EXPECT_EQ(nodesAlive(), 0u);
    EXPECT_EQ(openBelow(tree.root), std::vector<std::string>());
}

// Descriptors taken by the test, all the process had left.
std::vector<int> taken;

void takeTheRest()
{
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
}

TEST(ReadAhead, OutOfDescriptorsTheWalkTakesBackTheWorkersOnes)
{
    // Every descriptor the process has left is taken once the workers hold
    // parked readings: the walk must then take theirs back rather than
    // leave out a directory it cannot open.
    setenv("VEXIL_THREADS", "4", 1);
    vt::Fixture tree("vexil-readahead-out");
    buildTree(tree);
    tree.seal();
    ASSERT_TRUE(readAheadOn()) << "no workers started";
    std::string top = tree.dos() + "\\";
    std::vector<std::string> listed, want;
    expected(tree.root, top, want);
    atFirstDescent = takeTheRest;
    walk(top, listed, true);
    size_t count = taken.size();
    for (int fd : taken)
        close(fd);
    EXPECT_GT(count, 0u);
    EXPECT_EQ(listed, want);

    // Taken back, nothing was lost track of: once the walk has left the
    // tree and every request is back, no node and no descriptor is left.
    vt::Fixture empty("vexil-readahead-out-empty");
    empty.seal();
    DirEntry entry;
    std::string elsewhere = empty.dos() + "\\*.*";
    beginSearch(elsewhere.data(), static_cast<unsigned>(elsewhere.size()), ATTR_ANY,
                DETAIL_NAME_AND_KIND, entry);
    settleReadAhead();
    EXPECT_EQ(nodesAlive(), 0u);
    EXPECT_EQ(openBelow(tree.root), std::vector<std::string>());
}
