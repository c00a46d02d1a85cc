// The levels of the directory search and their descriptor budget.
//
// The walk's searches nest one per directory level, and a search stays in
// progress while everything below it is walked. So each level keeps what
// its directory reported (read up front) rather than an open stream, and
// only a few levels keep a descriptor: a level whose descriptor was given
// up gets it back from its child's "..", checked by device and inode, or
// from the nearest open ancestor.
#include "platform/linux/levels.h"

#include "platform/linux/readahead.h"
#include "platform/linux/stdfds.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

std::vector<Level> levels;
size_t depth;
static uint32_t generations;
static int openCount;

// The one budget of descriptors, from the open-file limit: a few for the
// process itself, then the levels' share (a few, fewer still when the
// process may open only a few), then what the read-ahead may hold, at most
// half of what is left.
static const long MOST_READING_DESCRIPTORS = 1024;

static long openLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    return limit.rlim_cur == RLIM_INFINITY ? 2 * MOST_READING_DESCRIPTORS + 64
                                           : static_cast<long>(limit.rlim_cur);
}

// Descriptors the levels may hold at once.
static int maxOpen()
{
    static int most = [] {
        long limit = openLimit();
        if (limit < 0)
            return 16;
        long room = (limit - 8) / 2;
        return static_cast<int>(room < 2 ? 2 : room > 16 ? 16 : room);
    }();
    return most;
}

int readingDescriptors()
{
    long limit = openLimit();
    if (limit < 0)
        return 0;
    long room = (limit - 8 - maxOpen()) / 2 - 2;
    return static_cast<int>(room < 0 ? 0 : room > MOST_READING_DESCRIPTORS ? MOST_READING_DESCRIPTORS : room);
}

static void closeLevel(Level& level)
{
    if (level.fd >= 0) {
        if (level.fdShared)
            releaseDescriptor(level.node);
        else
            close(level.fd);
        level.fd = -1;
        level.fdShared = false;
        openCount--;
    }
}

static bool sameFile(const Level& level, const struct stat& st)
{
    return level.dev == st.st_dev && level.ino == st.st_ino;
}

int openDirectory(int dirFd, const char* name, bool followLinks)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int fd = openat(dirFd, name, flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // Out of descriptors: give up all that the levels can spare, once.
        for (size_t i = 1; i + 1 < depth; i++)
            if (levels[i].fd != dirFd)
                closeLevel(levels[i]);
        if (readAheadOn())
            letGoOfDescriptors();
        fd = openat(dirFd, name, flags);
    }
    return keepOffStandard(fd);
}

// Gives a level its descriptor back by opening it again from the nearest
// ancestor that holds one; the result must be the same directory.
static bool reopenLevel(size_t k)
{
    size_t j = k;
    while (levels[j].fd < 0)
        j--;
    int fd = levels[j].fd;
    for (size_t i = j + 1; i <= k; i++) {
        int next = openDirectory(fd, levels[i].hostName.c_str(), !levels[i].walked);
        if (fd != levels[j].fd)
            close(fd);
        if (next < 0)
            return false;
        fd = next;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !sameFile(levels[k], st)) {
        close(fd);
        return false;
    }
    levels[k].fd = fd;
    levels[k].fdAtStart = true;
    openCount++;
    return true;
}

bool ensureOpen(size_t k)
{
    return levels[k].fd >= 0 || reopenLevel(k);
}

// A level the walk has left gives back the memory of a large reading:
// otherwise each depth would keep the largest directory ever met there, and
// memory would grow with the sum of those rather than with the directories
// on one path.
static void dropLevel(Level& level)
{
    closeLevel(level);
    if (level.node) {
        leaveNode(level.node);
        level.node = nullptr;
    }
    level.parkedFresh = false;
    level.recordsFresh = false;
    if (level.records.capacity() > 1024)
        std::vector<Record>().swap(level.records);
    giveBackEntries(level.entries);
}

// When `k` gave up its descriptor, its child's ".." gets it back at the
// cost of one open.
void leaveLevelsBelow(size_t k)
{
    while (depth > k + 1) {
        Level& child = levels[depth - 1];
        Level& parent = levels[depth - 2];
        if (parent.fd < 0 && child.fd >= 0) {
            int fd = openDirectory(child.fd, "..", false);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && sameFile(parent, st)) {
                parent.fd = fd;
                parent.fdAtStart = true;
                openCount++;
            } else if (fd >= 0) {
                close(fd);
            }
        }
        dropLevel(child);
        depth--;
    }
}

// Keeps the count of descriptors small by giving up the shallowest ones;
// the base and the deepest levels stay open.
static void spareDescriptors()
{
    for (size_t i = 1; openCount > maxOpen() && i + 2 < depth; i++)
        closeLevel(levels[i]);
}

// Makes `level` the directory just opened as `fd`, with its status `st`.
static void openLevel(Level& level, int fd, const struct stat& st, bool walked)
{
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    level.fd = fd;
    level.fdAtStart = fd >= 0;
    level.fdShared = false;
    level.walked = walked;
    level.generation = ++generations;
    if (fd >= 0)
        openCount++;
}

bool startBase(bool root, struct stat& st)
{
    while (depth > 0)
        dropLevel(levels[--depth]);
    if (levels.empty())
        levels.emplace_back();
    Level& base = levels[0];
    base.fd = keepOffStandard(open(root ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.fd < 0 || fstat(base.fd, &st) != 0) {
        if (base.fd >= 0)
            close(base.fd);
        base.fd = -1;
        return false;
    }
    openLevel(base, base.fd, st, false);
    depth = 1;
    return true;
}

Level& nextLevel()
{
    // The slot holds the name, so that no text is allocated per directory
    // once the levels have grown to the walk's depth.
    if (levels.size() == depth)
        levels.emplace_back();
    return levels[depth];
}

void addLevel(int fd, const struct stat& st, bool walked, size_t textEnd)
{
    Level& level = levels[depth];
    depth++;
    level.textEnd = textEnd;
    openLevel(level, fd, st, walked);
    spareDescriptors();
}

bool isBeingWalked(const struct stat& st)
{
    // Only the directories being walked count: those the user typed on the
    // way to the start may well be met again below it.
    for (size_t i = 0; i < depth; i++)
        if ((levels[i].walked || levels[i].read) && sameFile(levels[i], st))
            return true;
    return false;
}
