// One directory read ahead, as a worker reads it and hands it to the walk:
// the value that passes between the threads. A worker fills it alone (but
// `confirm`, which the walk sets before it asks); once handed back, it is
// the walk's alone. Private to the read-ahead.
//
//   Record       the record of an entry that matches the file pattern
//   Reading      a directory's entries, its subdirectories, the records and
//                what the walk checks before it uses them, its descriptor
//   ReadOutcome  how a worker's reading ended
//   readBelow    a worker's reading of one directory below an open one
//   openOnSameMount  a directory opened only when it is on its parent's mount
//   RECORDS_YOUNG  how long records may serve after they were read
//   NAME_YOUNG     how long a reading on a remote mount may serve unchecked
//   unchangedSince whether a directory's status now says its reading stands
//   settledFrom    since when a directory was as a status showed it
//   readingRoom    the room a reading's lists take
#pragma once

#include "platform/dirsearch.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/search/dirread.h"
#include "platform/common/match83.h"

#include <dirent.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <vector>

struct Record {
    uint32_t at;   // the entry's place in the reading
    int64_t mtime; // seconds
    uint64_t size;
    uint32_t mode;
    bool ok; // false: not taken here (a subdirectory's) or could not be read; the walk takes it
};

// Records are taken while the directory is read, and a file's record can
// change with no trace in its directory (a write, touch, chmod): the walk
// uses them for at most this long after they were read, and reads the
// records itself after that.
constexpr int64_t RECORDS_YOUNG_NS = 1000 * 1000 * 1000;

// A worker opens a directory by its name below its parent. The walk uses
// its reading only while that name still leads to the same directory,
// unchanged since the reading began, as it finds when it comes to it: so
// each folder is listed as it is then, as one thread lists it. On a
// network or FUSE mount each such check is a round trip, made one after
// another by the walk: there, for this long after the open, the reading
// stands for the walk's own lookup unchecked (as one made that long before
// would).
constexpr int64_t NAME_YOUNG_NS = 1000 * 1000 * 1000;

// How far a worker's look may lie behind the walk's coming to its folder,
// on the start's local file system: no more than a reading of the walk's
// own takes on a large folder, so that what the walk lists is what the
// folder holds when it comes to it; a walk held longer (a full pipe, a
// pager, a slow terminal) looks again.
constexpr int64_t LOOK_YOUNG_NS = 20 * 1000 * 1000;

// The coarsest step of a directory's change time on the file systems read
// ahead (vfat keeps 2 s; the kernel's clock for them moves by ticks of up
// to 10 ms): a change that soon after the last one may leave the time as
// it was, so a reading begun within this of its directory's change time is
// not trusted on the time alone.
constexpr int64_t TIME_STEP_NS = 2000LL * 1000 * 1000 + 10 * 1000 * 1000;

struct Reading {
    EntryList entries;
    EntryList children;          // the subdirectories to walk, in order
    std::vector<Record> records; // one per entry matching `key`, in order
    bool hasRecords = false;
    char key[KEY_LENGTH] = {};
    int fd = -1; // the directory, open below its parent by its name
    // Its status, taken before its entries were read: the walk uses the
    // reading only while its name still leads to this directory unchanged.
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime = {};
    timespec ctime = {};
    off_t size = 0;
    timespec readAt = {};  // CLOCK_REALTIME, before its status was taken
    int64_t openedAt = 0;  // CLOCK_MONOTONIC, ns, before the open by name
    int64_t recordsAt = 0; // CLOCK_MONOTONIC, ns, before the first record
    size_t bytes = 0;      // what it counts in the read-ahead's window
    // CLOCK_MONOTONIC, ns: as readAt; and before the worker found, once it
    // had read it, that its name still led to it unchanged (0 when it did
    // not look or did not find so). From settledFrom on until then, the
    // directory was what the reading holds.
    int64_t statusAt = 0;
    int64_t standsUntil = 0;
    // Set by the walk before it asks for the reading: the worker looks the
    // name up again once it has read it (not where each look is a round
    // trip to a server).
    bool confirm = false;
};

// Whether an entry is one the read-ahead lists among the subdirectories to
// walk and asks for: one the walk enters (walkEnters), known to be a
// directory (one of unknown kind may be anything).
inline bool isChildName(const char* name, size_t length, unsigned char type)
{
    return type == DT_DIR && walkEnters(name, length);
}

enum ReadOutcome : uint8_t {
    READ_DONE,      // `Reading` holds it, its descriptor open
    READ_FAILED,    // it could not be opened or read: the walk reads it
    READ_ACROSS,    // it is another file system's root: the walk enters it
    READ_TOO_LARGE, // the window had no room for it: the walk reads it
};

// A worker's: reads directory `name` below `dirFd` (on device `dev`) into
// `out` without leaving that file system, with the records of the entries
// matching `key` when `withRecords`. Counts its memory in the window as it
// grows. `blocked` is set when the thread waited (for the device) during
// the reading. With `out.confirm`, looks the name up again once it is
// read, as the walk would (`standsUntil`). Allocation failure gives
// READ_FAILED.
ReadOutcome readBelow(int dirFd, dev_t dev, const char* name, bool withRecords,
                      const char key[KEY_LENGTH], Reading& out, bool sample, bool& blocked);

// The moment (CLOCK_MONOTONIC, ns) from which a directory is known to have
// been as its status showed it, that status taken after `atReal`
// (CLOCK_REALTIME) and then `at` (CLOCK_MONOTONIC) were read, with change
// time `ctime`: a step of the clock after that change, which is the last
// one until any later look finds the same change time.
inline int64_t settledFrom(int64_t at, const timespec& atReal, const timespec& ctime)
{
    return at - (nsOf(atReal) - nsOf(ctime)) + TIME_STEP_NS;
}

// Whether `now`, the status the name of `reading`'s directory leads to
// when the walk comes to it, says that the reading still stands: the same
// directory, not changed since its status was taken, and that status taken
// long enough after its last change for a later one to show in the time.
bool unchangedSince(const Reading& reading, const struct stat& now);

// Opens `name` below `dirFd` (on device `dev`) as a directory, following no
// link and crossing no mount: a mount that another server serves is not
// touched (EXDEV). -1 with errno set when it cannot. Any thread's.
int openOnSameMount(int dirFd, dev_t dev, const char* name);

// The room a reading's lists take, in bytes: what it counts in the window.
size_t readingRoom(const Reading& reading);

// A reading's lists emptied, their room kept for the next reading into
// them; its descriptor left alone.
void emptyReading(Reading& reading);

// A reading's lists made as if new, their memory freed.
void freeReading(Reading& reading);

// What tells a wait for the device: the calling thread's voluntary context
// switches and its blocks read from storage so far, and the time.
struct DeviceSample {
    long switches = 0;
    long blocks = 0;
    int64_t at = 0;
};
DeviceSample deviceSample();

// Whether a reading that began at `before` waited for the device: this
// thread had blocks read from storage meanwhile, or it slept, and for
// longer than DEVICE_WAIT_NS, which no reading from memory does (waiting on
// a read that another thread began). A sleep alone may be on a lock of the
// allocator or of the kernel.
constexpr int64_t DEVICE_WAIT_NS = 500 * 1000;
bool waitedForDevice(const DeviceSample& before);

// Whether the calling thread had blocks read from storage, or slept, since
// `before`: when it is the one thread that reads, either is a wait for the
// device.
bool sleptOrRead(const DeviceSample& before);
