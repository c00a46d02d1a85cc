// One directory read ahead, as a worker reads it and hands it to the walk:
// the value that passes between the threads. A worker fills it alone; once
// handed back, it is the walk's alone. Private to the read-ahead.
//
//   Record       the record of an entry that matches the file pattern
//   Reading      a directory's entries, its subdirectories, the records and
//                what the walk checks before it uses them, its descriptor
//   ReadOutcome  how a worker's reading ended
//   readBelow    a worker's reading of one directory below an open one
//   RECORDS_YOUNG  how long records may serve after they were read
//   NAME_YOUNG     how long a reading may serve without a new lookup
#pragma once

#include "platform/linux/search/dirread.h"
#include "platform/common/match83.h"

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <vector>

struct Record {
    uint32_t at;   // the entry's place in the reading
    int64_t mtime; // seconds
    uint64_t size;
    uint32_t mode;
    bool ok; // false: the record could not be read; the walk tries itself
};

// Records are taken while the directory is read, and a file's record can
// change with no trace in its directory (a write, touch, chmod): the walk
// uses them for at most this long after they were read, and reads the
// records itself after that.
constexpr int64_t RECORDS_YOUNG_NS = 1000 * 1000 * 1000;

// A worker opens a directory by its name below its parent: for this long
// after that open, the reading stands for the walk's own lookup of the name
// (as one made that long before would), and the walk uses it without
// looking the name up again; after that, only while the name still leads
// to the same directory, unchanged. On a network mount each lookup is a
// round trip, and the walk makes them one after another.
constexpr int64_t NAME_YOUNG_NS = 1000 * 1000 * 1000;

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
    off_t size = 0;
    int64_t openedAt = 0;  // CLOCK_MONOTONIC, ns, before the open by name
    int64_t recordsAt = 0; // CLOCK_MONOTONIC, ns, before the first record
    size_t bytes = 0;      // what it counts in the read-ahead's window
};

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
// the reading. Allocation failure gives READ_FAILED.
ReadOutcome readBelow(int dirFd, dev_t dev, const char* name, bool withRecords,
                      const char key[KEY_LENGTH], Reading& out, bool sample, bool& blocked);

// A reading's lists emptied, their room kept for the next reading into
// them; its descriptor left alone.
void emptyReading(Reading& reading);

// A reading's lists made as if new, their memory freed.
void freeReading(Reading& reading);

// CLOCK_MONOTONIC in nanoseconds.
int64_t monotonicNow();

// The calling thread's voluntary context switches so far, and whether a
// reading that began with `switches` at `start` (monotonicNow) waited for
// the device: it slept, and it took longer than DEVICE_WAIT_NS, which no
// reading from memory does.
constexpr int64_t DEVICE_WAIT_NS = 500 * 1000;
long voluntarySwitches();
bool waitedForDevice(long switches, int64_t start);
