// The levels of the directory search and their share of the descriptor
// budget (budget.h).
//
// The walk's searches nest one per directory level, and a search stays in
// progress while everything below it is walked. So each level keeps what
// its directory reported (read up front) rather than an open stream, and
// only a few levels keep a descriptor: a level whose descriptor was given
// up gets it back through ".." from a level below it that the walk has just
// left, checked by device and inode, or from the nearest open ancestor.
#include "platform/linux/search/levels.h"

#include "platform/linux/search/budget.h"
#include "platform/linux/search/levelset.h"
#include "platform/linux/search/readahead.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/stdfds.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

LevelBlocks levels;
size_t depth;
static uint32_t generations;
// Levels holding a descriptor, their own or borrowed, and the anchor: the
// levels' counter in the one budget (budget.h).
static int openCount;
ReopenedStatus reopened;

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

// ---- the way back up
//
// A walk that comes back up past levels that gave up their descriptors
// keeps the descriptor of the deepest level it left (the anchor) rather than
// opening each level again through "..": the status of a level above comes
// from the anchor through as many ".." (one call, no descriptor), and a
// descriptor only when the level needs one, or once the anchor is
// ANCHOR_REACH levels below, so that a path never grows with the depth.
static int anchorFd = -1;
static size_t anchorLevel; // the level its directory was
static const size_t ANCHOR_REACH = 8;

static void closeAnchor()
{
    if (anchorFd >= 0) {
        close(anchorFd);
        anchorFd = -1;
        openCount--;
    }
}

// "..", "../..", ... as many as lead from the anchor to level `k`.
static const char* pathUp(size_t k, char (&path)[3 * ANCHOR_REACH])
{
    size_t up = anchorLevel - k, at = 0;
    VEXIL_ASSERT(up >= 1 && up <= ANCHOR_REACH);
    for (size_t i = 0; i < up; i++) {
        if (i > 0)
            path[at++] = '/';
        path[at++] = '.';
        path[at++] = '.';
    }
    path[at] = '\0';
    return path;
}

// Whether the anchor lies below level `k`, near enough to lead to it.
static bool anchorReaches(size_t k)
{
    return anchorFd >= 0 && anchorLevel > k && anchorLevel - k <= ANCHOR_REACH;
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
        if (anchorFd != dirFd)
            closeAnchor();
        if (readAheadOn())
            letGoOfDescriptors();
        fd = openat(dirFd, name, flags);
        // Still none: the workers' descriptors are taken back before the
        // open gives up, so that no directory is left out while one holds
        // a descriptor.
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && readAheadOn()
            && takeBackDescriptors())
            fd = openat(dirFd, name, flags);
    }
    return keepOffStandard(fd);
}

// Gives level `k` the descriptor of the directory `fd` when that is still
// its own (its status in `st`); closes `fd` otherwise.
static bool takeIfSame(size_t k, int fd, struct stat& st)
{
    if (fstat(fd, &st) != 0 || !sameFile(levels[k], st)) {
        close(fd);
        return false;
    }
    takeForLevel(openCount);
    levels[k].fd = fd;
    levels[k].fdAtStart = true;
    openCount++;
    return true;
}

// Gives a level its descriptor back: through ".." from the anchor when it
// lies near below, else by opening it again from the nearest ancestor that
// holds one; the result must be the same directory.
static bool reopenLevel(size_t k)
{
    if (anchorReaches(k)) {
        char path[3 * ANCHOR_REACH];
        int fd = openDirectory(anchorFd, pathUp(k, path), false);
        struct stat st;
        if (fd >= 0 && takeIfSame(k, fd, st)) {
            closeAnchor();
            return true;
        }
    }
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
    return takeIfSame(k, fd, st);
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
    level.youngUntil = 0;
    level.recordsFresh = false;
    if (level.records.capacity() > 1024)
        std::vector<Record>().swap(level.records);
    giveBackEntries(level.entries);
}

// Level `p`'s status as the way up checked it, for its next search.
static void noteReopened(size_t p, const struct stat& st)
{
    reopened = {true, p, levels[p].generation, st.st_mtim, st.st_size, reopened.count + 1};
}

// The walk leaves `child` (level `p` + 1) for level `p`, which gave up its
// descriptor. A child holding its own becomes the anchor; one holding the
// read-ahead's gets `p` its descriptor through ".." at once. Level `k`, the
// one the walk stops at, gets its status checked through the anchor.
static void goUpTo(Level& child, size_t p, size_t k)
{
    Level& parent = levels[p];
    struct stat st;
    if (child.fd >= 0 && child.fdShared) {
        int fd = openDirectory(child.fd, "..", false);
        if (fd >= 0 && takeIfSame(p, fd, st)) {
            closeAnchor();
            if (p == k)
                noteReopened(p, st);
        }
        return;
    }
    if (child.fd >= 0) {
        closeAnchor();
        anchorFd = child.fd;
        anchorLevel = p + 1;
        child.fd = -1; // counted in openCount as the anchor now
    }
    if (anchorFd < 0 || anchorLevel <= p)
        return;
    char path[3 * ANCHOR_REACH];
    if (anchorLevel - p > ANCHOR_REACH) {
        closeAnchor(); // beyond its reach: the path would grow with the depth
    } else if (anchorLevel - p == ANCHOR_REACH) {
        // As far as it reaches: the level gets its descriptor from it, or
        // the way up goes on by the levels' own means.
        int fd = openDirectory(anchorFd, pathUp(p, path), false);
        closeAnchor();
        if (fd >= 0 && takeIfSame(p, fd, st) && p == k)
            noteReopened(p, st);
    } else if (p == k && fstatat(anchorFd, pathUp(p, path), &st, AT_SYMLINK_NOFOLLOW) == 0
               && sameFile(parent, st)) {
        noteReopened(p, st);
    }
}

// Drops the levels below `k`; the way back up gets `k` its status, and its
// descriptor when it needs one.
void leaveLevelsBelow(size_t k)
{
    while (depth > k + 1) {
        Level& child = levels[depth - 1];
        if (levels[depth - 2].fd < 0)
            goUpTo(child, depth - 2, k);
        dropLevel(child);
        depth--;
    }
}

// ---- the levels as last seen
//
// The loop check and the sparing of descriptors each need to know the levels
// without going through all of them at every new one: a walk thousands of
// levels deep would take time with the square of its depth. Both follow the
// levels by their generations, caught up when asked, rather than being told
// of each level added or dropped: the levels change only at the deepest end,
// so the levels whose generation is still the one seen are a prefix, and
// the few beyond it are all that changed.

// The lowest level that changed since spareDescriptors last looked.
static size_t lowestChanged;
// Levels 1 to this one (excluded) hold no descriptor: the shallowest one
// that may, so that sparing starts there rather than at level 1.
static size_t shallowestOpen = 1;

// Brings what is seen up to the levels in use: the cost is that of the
// levels added and dropped since the last time.
static void catchUp()
{
    size_t same = seenCount() < depth ? seenCount() : depth;
    while (same > 0 && seenGeneration(same - 1) != levels[same - 1].generation)
        same--;
    while (seenCount() > same)
        forgetDeepestSeen();
    if (same < lowestChanged)
        lowestChanged = same;
    for (size_t i = same; i < depth; i++)
        seeLevel(levels[i].dev, levels[i].ino, levels[i].generation);
}

// Keeps the count of descriptors small by giving up the shallowest ones;
// the base and the deepest levels stay open.
static void spareDescriptors()
{
    // A level gets a descriptor back only while it is the deepest (its own
    // search, or its child's ".." as the child goes), so since the last time
    // only the levels from the one above the lowest that changed may have
    // one again.
    catchUp();
    if (lowestChanged < shallowestOpen + 1)
        shallowestOpen = lowestChanged > 1 ? lowestChanged - 1 : 1;
    lowestChanged = depth;
    for (; openCount > levelsShare() && shallowestOpen + 2 < depth; shallowestOpen++)
        closeLevel(levels[shallowestOpen]);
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
    if (fd >= 0) {
        takeForLevel(openCount);
        openCount++;
    }
}

// One level more at the end of the blocks, its fields zero; a new block
// when the last one is full.
static void makeLevel()
{
    if (levels.count % LevelBlocks::BLOCK == 0) {
        levels.blocks.emplace_back();
        levels.blocks.back().reset(new Level[LevelBlocks::BLOCK]());
    }
    levels.count++;
}

bool startBase(bool root, struct stat& st)
{
    while (depth > 0)
        dropLevel(levels[--depth]);
    reopened.known = false;
    closeAnchor();
    if (levels.empty())
        makeLevel();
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
        makeLevel();
    return levels[depth];
}

void addLevel(int fd, const struct stat& st, bool walked, size_t textEnd)
{
    Level& level = levels[depth];
    depth++;
    reopened.known = false;
    // A new way down: the old way up is of no more use.
    closeAnchor();
    level.textEnd = static_cast<uint32_t>(textEnd);
    openLevel(level, fd, st, walked);
    spareDescriptors();
}

bool isBeingWalked(const struct stat& st)
{
    // Only the directories being walked count: those the user typed on the
    // way to the start may well be met again below it. So every level is in
    // the set, and the levels of the directory are tried from the deepest.
    catchUp();
    for (size_t v = deepestSeen(st.st_dev, st.st_ino); v != 0; v = shallowerSeen(v))
        if (levels[v - 1].walked || levels[v - 1].read)
            return true;
    return false;
}
