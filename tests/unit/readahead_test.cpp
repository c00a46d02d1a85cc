// The read-ahead driven by a scripted walk over a temporary tree, through the
// directory search as the walk uses it: the walk's order of searches, each
// directory's subdirectories first, then its matches. What the walk lists
// must be what the tree holds, in its directory order; readings must have
// come from the workers; and once the walk has left everything and all
// requests are back, no node is left and no descriptor below the tree is
// open. The records path: a worker's reading holds the record of each entry
// that matches the file pattern, and the walk lists those records.
#include "platform/dirsearch.h"
#include "platform/linux/search/readahead.h"
#include "platform/linux/search/reading.h"
#include "platform/linux/search/readqueue.h"
#include "platform/common/stamp.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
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

bool endsWithTxtAnyCase(const std::string& name)
{
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".txt") == 0;
}

// A record as the host gives it now, or as a reading holds it.
struct Seen {
    std::string name;
    int64_t mtime;
    uint64_t size;
    uint32_t mode;
};

bool operator==(const Seen& a, const Seen& b)
{
    return a.name == b.name && a.mtime == b.mtime && a.size == b.size && a.mode == b.mode;
}

void PrintTo(const Seen& e, std::ostream* os)
{
    *os << "{" << e.name << ", mtime " << e.mtime << ", size " << e.size << ", mode 0" << std::oct
        << e.mode << std::dec << "}";
}

Seen hostRecord(const std::string& dir, const std::string& name)
{
    struct stat st;
    EXPECT_EQ(lstat((dir + "/" + name).c_str(), &st), 0) << name;
    return {name, static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint64_t>(st.st_size),
            static_cast<uint32_t>(st.st_mode)};
}

// A folder of every kind of entry, each matching file its own size, time and
// mode, so that a record given to the wrong entry, or a field of one taken
// from another, shows.
void recordsFolder(vt::Fixture& tree, const std::string& dir)
{
    tree.dir(dir);
    tree.file(dir + "/a.txt", 10, vt::T1);
    tree.file(dir + "/B.TXT", 2000, vt::T2, 0444);
    tree.file(dir + "/c.dat", 30, vt::T3);
    tree.file(dir + "/d.Txt", 400000, vt::T4, 0600);
    tree.dir(dir + "/sub", vt::T5);
    tree.dir(dir + "/sub.txt", vt::T3);
    tree.dir(dir + "/back\\slash.txt", vt::T1);
    tree.symlink(dir + "/link.txt", "sub", vt::T2);
    tree.fifo(dir + "/pipe.txt", vt::T4);
    tree.file(dir + "/e.txt", 5, vt::T5);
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

// A worker's reading with the file pattern's key: one record per matching
// entry, in the directory's order, each naming its own entry and holding
// that entry's time, size and mode as the host has them (links not
// followed); the subdirectories to walk are those the walk enters. Without
// the key, no records.
TEST(ReadAheadRecords, AWorkersReadingHoldsTheRecordOfEachMatchingEntry)
{
    vt::Fixture tree("vexil-records");
    recordsFolder(tree, "d");
    tree.seal();
    int rootFd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(rootFd, 0);
    struct stat rootStat;
    ASSERT_EQ(fstat(rootFd, &rootStat), 0);
    char key[KEY_LENGTH];
    makePatternKey("*.TXT", 5, key);
    std::string dir = tree.path("d");

    std::vector<Seen> want;
    std::vector<std::string> wantChildren;
    for (const std::string& name : vt::readdirOrder(dir, vt::Dots::Dropped)) {
        if (endsWithTxtAnyCase(name)) {
            // A subdirectory on the same file system has its record too
            // (one where another is mounted is the walk's to take).
            want.push_back(hostRecord(dir, name));
        }
        if (name == "sub" || name == "sub.txt")
            wantChildren.push_back(name);
    }
    ASSERT_EQ(want.size(), 8u);

    for (bool withRecords : {true, false}) {
        SCOPED_TRACE(withRecords ? "with the key" : "without it");
        Reading reading;
        bool blocked = false;
        ASSERT_EQ(
            readBelow(rootFd, rootStat.st_dev, "d", withRecords, key, reading, false, blocked),
            READ_DONE);
        std::vector<Seen> got;
        for (const Record& r : reading.records) {
            PackedEntry e;
            nextEntry(reading.entries, r.at, e);
            EXPECT_TRUE(r.ok) << e.name;
            got.push_back({std::string(e.name, e.length), r.mtime, r.size, r.mode});
        }
        std::vector<std::string> children;
        for (size_t at = 0; at < reading.children.end;) {
            PackedEntry e;
            at = nextEntry(reading.children, at, e);
            children.push_back(std::string(e.name, e.length));
        }
        EXPECT_EQ(reading.hasRecords, withRecords);
        EXPECT_EQ(got, withRecords ? want : std::vector<Seen>());
        EXPECT_EQ(children, wantChildren);
        windowRelease(reading.bytes);
        close(reading.fd);
    }
    close(rootFd);
}

// The walk told the file pattern (hintFilePattern) lists each match with its
// time, size and attributes from the records the workers read with the
// directory: the same as the host has them, in every folder of a tree.
TEST(ReadAheadRecords, TheWalkListsTheRecordsTheWorkersRead)
{
    setenv("VEXIL_THREADS", "4", 1);
    setenv("TZ", "UTC", 1);
    tzset();
    vt::Fixture tree("vexil-records-walk");
    for (int f = 0; f < 8; f++) {
        std::string folder = "f";
        folder += std::to_string(f);
        recordsFolder(tree, folder);
    }
    tree.seal();
    ASSERT_TRUE(readAheadOn()) << "no workers started";
    hintFilePattern("*.TXT", 5);

    std::string top = tree.dos() + "\\";
    DirEntry entry;
    std::string all = top + "*.*";
    std::vector<std::string> folders;
    for (int status = beginSearch(all.data(), static_cast<unsigned>(all.size()), ATTR_ANY,
                                  DETAIL_NAME_AND_KIND, entry);
         status == 0; status = continueSearch(entry)) {
        std::string name(entry.name, entry.nameLength);
        if ((entry.attributes & ATTR_DIRECTORY) && name != "." && name != "..")
            folders.push_back(name);
    }
    ASSERT_EQ(folders.size(), 8u);
    awaitReadings();
    size_t before = readingsTaken();
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::string dir = tree.path(folder);
        std::vector<Seen> want, got;
        for (const std::string& name : vt::readdirOrder(dir, vt::Dots::Dropped)) {
            // What the listing shows of the host's record: the size of a
            // file, the stamp, the kind and whether it may be written.
            if (!endsWithTxtAnyCase(name) || name.find('\\') != std::string::npos)
                continue;
            Seen host = hostRecord(dir, name);
            bool isDir = S_ISDIR(host.mode);
            want.push_back({name, stampOfTime(static_cast<time_t>(host.mtime)),
                            isDir ? 0 : host.size,
                            (isDir ? uint32_t {ATTR_DIRECTORY} : 0u)
                                | ((host.mode & S_IWUSR) ? 0u : uint32_t {ATTR_READ_ONLY})});
        }
        std::string matches = top + folder + "\\*.TXT";
        for (int status = beginSearch(matches.data(), static_cast<unsigned>(matches.size()),
                                      ATTR_ANY, DETAIL_FULL, entry);
             status == 0; status = continueSearch(entry)) {
            std::string name(entry.name, entry.nameLength);
            if (name.find('\\') != std::string::npos)
                continue;
            got.push_back(
                {name, entry.stamp, (entry.attributes & ATTR_DIRECTORY) ? 0 : entry.size,
                 static_cast<uint32_t>(entry.attributes & (ATTR_DIRECTORY | ATTR_READ_ONLY))});
        }
        EXPECT_EQ(got, want);
    }
    EXPECT_GT(readingsTaken(), before) << "the walk read every folder itself";
}
