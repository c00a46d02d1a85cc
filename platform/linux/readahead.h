// Reading ahead of the walk on worker threads. The subdirectories a reading
// names are queued in the order the walk will enter them; workers open each
// below its parent's descriptor, read its entries and the records of those
// that match the file pattern, and park the result for the walk's search to
// take. Private to the directory search.
//
//   Node                one directory: queued, being read, parked, or the walk's
//   Record              the record of an entry matching the file pattern
//   readAheadOn         whether workers run (VEXIL_THREADS, the limits)
//   setFileKey          the file pattern's key, once the walk's first listing names it
//   queueReading        a directory the walk read itself has its subdirectories queued
//   findChild           the subdirectory the walk enters, among those queued
//   takeChild           its parked reading handed over, or the walk reads it itself
//   renewNode           a parked reading no longer fresh, replaced by the walk's own
//   releaseDescriptor   a level no longer holds its directory's descriptor
//   leaveNode           the walk has left the directory: what it did not enter is dropped
//   letGoOfDescriptors  out of descriptors: what the walk let go of is closed at once
//
// Only the walk's thread calls these; the workers are this file's own.
#pragma once

#include "platform/linux/dirread.h"
#include "platform/linux/match83.h"

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <vector>

struct Record {
    uint32_t at;   // the entry's place in the reading
    int64_t mtime; // seconds
    uint64_t size;
    uint32_t mode;
    bool ok;       // false: the record could not be read; the walk tries itself
};

enum NodeState : uint8_t {
    NODE_QUEUED,   // not started (a slot with no node yet; no node is in it)
    NODE_READING,  // a worker has it
    NODE_PARKED,   // read, waiting for the walk
    NODE_SKIPPED,  // a worker could not read it: the walk reads it itself
    NODE_OWN,      // the walk reads it itself (claimed before a worker began)
    NODE_TAKEN,    // the walk took the parked reading
};

struct Node {
    Node* parent = nullptr;   // while both live
    uint32_t index = 0;       // in parent->children
    std::atomic<uint8_t> state{NODE_OWN}; // the walk takes a parked one unlocked
    bool dropped = false;     // nobody will take it: freed once nothing holds it
    bool inQueue = false;     // its subdirectories are in the workers' queue
    long double queueRank = 0;
    uint64_t queuedAt = 0;

    // The directory as the worker opened it, and its descriptor.
    int fd = -1;
    int holds = 0;            // the parked reading's (then the walk's level's)
                              // hold, and one per subdirectory not yet
                              // opened below `fd`
    timespec mtime = {};      // taken before the reading

    // The parked reading.
    EntryList entries;
    std::vector<Record> records; // one per entry matching `key`, in order
    bool hasRecords = false;
    char key[KEY_LENGTH];
    size_t bytes = 0;            // what it counts in the window while parked

    // Where it comes in the walk's order: the node at `rank`, what lies
    // below it up to `rankEnd`, shared out among its subdirectories.
    long double rank = 0, rankEnd = 1;

    // The subdirectories, in the walk's order: names packed as in an
    // EntryList, and the node of each once a worker or the walk started it.
    EntryList childNames;
    std::vector<Node*> children;
    size_t nextToStart = 0;      // the workers' place, as an index
    size_t nextStartAt = 0;      // and in childNames, bytes
    size_t nextToEnter = 0;      // the walk's place (in childNames, bytes)
    size_t nextToEnterIndex = 0;
};

// Whether workers read ahead; decided once, at the first call.
bool readAheadOn();

// The key of the file pattern, which the walk's first listing search gives
// (until then, the one the argument suggests); workers read the records of
// matching entries by it from then on.
void setFileKey(const char key[KEY_LENGTH]);

// The walk read `entries` of a directory itself, open as `fd`, its node
// `node` (null when it has none yet). Queues its subdirectories and returns
// its node; when it queued any, the node holds `fd` from then on and
// `fdShared` is set: the level gives it back through releaseDescriptor.
Node* queueReading(Node* node, int fd, const EntryList& entries, bool& fdShared);

// The index of the subdirectory `name` among those `parent` queued, looked
// for from where the walk entered the last one; false when it is not there.
bool findChild(Node* parent, const char* name, size_t length, size_t& index);

// The node of subdirectory `index` of `parent`, made the walk's: NODE_TAKEN
// with its parked reading and its descriptor, held for the walk (waiting
// for a worker that has begun it); or NODE_OWN for the walk to read
// itself. `beforeWait` runs before a wait that lasts.
Node* takeChild(Node* parent, size_t index, void (*beforeWait)());

// A node the walk took but will not use (a parked reading no longer fresh)
// dropped with all below it, and a new one in its place for the walk's own
// reading.
Node* renewNode(Node* old);

// The level of `node`'s directory gives back its hold on node->fd.
void releaseDescriptor(Node* node);

// The walk will not come back to `node`, or refused it: what lies below it
// that the walk did not enter is dropped, and the node is freed once
// nothing holds it.
void leaveNode(Node* node);

// Out of descriptors: everything the walk has let go of is settled and
// closed now, rather than by the workers in their time.
void letGoOfDescriptors();
