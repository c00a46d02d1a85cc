// The levels of the directory search and their descriptors: one level for
// each directory from the base (the root or the current directory) down to
// the deepest one searched, and only a few of them holding a descriptor.
// The walk's thread's alone: no worker touches a level.
//
//   Level             one directory, its fields grouped by the part that owns them
//   levels, depth     the levels in blocks that never move, [0] the base
//   openDirectory     a directory opened below a descriptor; out of descriptors, levels give theirs up
//   startBase         level 0 made afresh for the root or the current directory
//   addLevel          the level below the deepest one, for a directory just opened
//   isBeingWalked     the loop check: a directory that is already one of the levels walked
//   ensureOpen        a level that gave up its descriptor gets it back
//   leaveLevelsBelow  the levels below one dropped; the way up checks the level left at
//   reopened          its status, as checked through ".." on the way up
#pragma once

#include "platform/linux/search/dirread.h"
#include "platform/linux/search/reading.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

struct Node; // a directory of the read-ahead (readahead.h)

struct Level {
    // The directory search's: where the level's DOS text ends, and the
    // reading of its directory with what tells whether it is still fresh.
    uint32_t textEnd;            // in the directory text of the deepest level (PATH_TEXT_MAX)
    uint32_t generation;         // the levels': tells a live search from one of a level gone
    EntryList entries;           // what the directory reported, once `read`
    timespec mtime;              // the directory's change time, taken before reading
    off_t size;                  // the directory's size in bytes, as last seen
    uint64_t searchAtRead;       // the search count when `entries` was read or checked
    int64_t youngUntil;          // a worker's reading serves unchecked until then (ns)
    int64_t heldUntil;           // `entries` held the directory until then (ns), or 0
    std::vector<Record> records; // a worker's, one per entry matching `recordKey`
    int64_t recordsAt;           // when they were read (CLOCK_MONOTONIC, ns)
    char recordKey[KEY_LENGTH];
    bool read;
    bool mtimeKnown;   // `mtime` was taken when the level was opened
    bool parkedFresh;  // `entries` came from the read-ahead and are fresh
    bool recordsFresh; // `records` stand for `entries`

    // The levels' own: the directory on the host and its descriptor.
    bool fdAtStart;       // `fd` was opened and not read yet
    bool walked;          // entered by the walk: no links, no loops
    bool fdShared;        // `fd` is node's: given back, not closed
    int fd;               // -1 while given up to spare descriptors
    std::string hostName; // the component as opened on the host
    dev_t dev;
    ino_t ino;
    Node* node; // the read-ahead's node of the directory, if any
};

// The levels, in blocks that never move once made: a walk tens of
// thousands of levels deep would otherwise copy every level at each growth
// of one array, the old array and the new held at once (at 40,000 levels,
// 8 MB more at the peak). A level's place stays valid while it is in use.
struct LevelBlocks {
    static constexpr size_t BLOCK = 128;
    std::vector<std::unique_ptr<Level[]>> blocks;
    size_t count; // levels made, in use or not

    Level& operator[](size_t k) { return blocks[k / BLOCK][k % BLOCK]; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
};

extern LevelBlocks levels;
extern size_t depth; // levels in use

// Opens `name` below `dirFd` as a directory, keeping off descriptors 0 to 2;
// -1 with errno set when it cannot.
int openDirectory(int dirFd, const char* name, bool followLinks);

// Drops every level and makes level 0 the root or the current directory,
// its status in `st`; false when it cannot be opened.
bool startBase(bool root, struct stat& st);

// The slot of the level below the deepest, for its host name to be set
// before the directory is opened and the level added.
Level& nextLevel();

// Adds the level whose name is set in nextLevel(), opened as `fd` (or -1,
// to be opened when needed) with status `st`; gives up the descriptors of
// shallower levels beyond a few.
void addLevel(int fd, const struct stat& st, bool walked, size_t textEnd);

// Whether the directory with status `st` is one of the levels being walked
// (those the walk entered, or whose directory was read).
bool isBeingWalked(const struct stat& st);

// Whether level `k` holds its descriptor, getting it back when it gave it up.
bool ensureOpen(size_t k);

// Drops the levels below `k`, giving back their descriptors and the memory
// of their large readings.
void leaveLevelsBelow(size_t k);

// The status of the directory whose level last got its descriptor back
// through its child's "..", as it was checked then: the freshness check of
// that level's next search may take it for its own when nothing came in
// between, which spares a call a level on the way back up a deep walk.
// `count` counts those reopenings; adding a level forgets the status.
struct ReopenedStatus {
    bool known;
    size_t level;
    uint32_t generation;
    timespec mtime;
    off_t size;
    uint64_t count;
};
extern ReopenedStatus reopened;
