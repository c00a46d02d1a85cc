// The queue between the walk and the workers, and the workers themselves.
// Private to the read-ahead (readahead.h states the design).
//
// A Request is a piece of work that the walk fills in and submits: a
// directory to read below an open one, or descriptors to close. A worker
// takes requests in the order they were submitted, a few at a time, does
// them and hands each back as soon as it is done; the walk collects what is
// done. A request is the walk's until it is submitted, a worker's while it
// is queued or worked on, and the walk's again once collected. Two of its
// fields are touched by two threads at once: its `next` link, under the
// lock in the queue of work, and through the atomic head of the stack of
// what is done (pushed by a worker with release, taken whole by the walk
// with acquire); and its `taker`, by atomic steps alone (readahead.h).
//
// The lock (one mutex) guards the queue of work (its two ends and its
// count), the count of workers (written by the walk under it) and of idle
// workers, and the walk's sleep until something is handed back: a worker
// that hands back while the walk waits takes the lock and drops it before
// it wakes the walk, so that the walk is either not yet past its look at
// the stack or already asleep. The stack of what is done is not under it.
// It is never held across a reading, a close, an allocation or a free: a
// worker reads and closes with it released, and the walk allocates and
// frees its requests with it released. The walk takes no lock to collect
// what is done, only to sleep when it waits for a reading under way.
//
// The window counts the bytes of the readings done or under way that the
// walk has not taken: workers add to it as a reading grows, the walk takes
// away what it takes or drops. One atomic counter; no lock.
//
//   startWorkers     workers started, up to a count in all (the walk's)
//   submitRequests   a chain of requests queued for the workers (the walk's)
//   collectDone      what the workers handed back, if anything (the walk's)
//   spinForDone      the same, spinning a moment for something (the walk's)
//   waitForDone      the same, waiting until there is something (the walk's)
//   windowCharge     room taken for a reading as it grows (a worker's)
//   windowRelease    room given back (either side's)
//   windowUsed       the bytes the window holds now (the walk's)
#pragma once

#include "platform/linux/search/reading.h"

#include <stddef.h>

#include <atomic>

enum RequestKind : uint8_t {
    REQUEST_READ,  // read directory `name` below `dirFd`
    REQUEST_CLOSE, // close `fds`
};

constexpr int CLOSE_BATCH = 32;

// The one step of a reading request that the walk and a worker race for:
// who reads the directory.
enum Taker : uint8_t {
    TAKER_NONE,   // nobody has begun it
    TAKER_WORKER, // a worker reads it (set by that worker)
    TAKER_WALK,   // the walk reads it itself; the request comes back unread
};

struct Request {
    // Set by the walk before it submits the request; read by the worker.
    RequestKind kind = REQUEST_READ;
    int dirFd = -1;
    dev_t dev = 0;              // the device of dirFd: a reading stays on it
    const char* name = nullptr; // kept alive by the walk until collected
    bool withRecords = false;
    char key[KEY_LENGTH] = {};
    bool sample = false; // report whether the reading waited for the device
    int fds[CLOSE_BATCH];
    int fdCount = 0;
    void* owner = nullptr; // the walk's; a worker never looks at it
    std::atomic<uint8_t> taker {TAKER_NONE};

    // Set by the worker; read by the walk once collected.
    ReadOutcome outcome = READ_FAILED;
    bool blocked = false;
    Reading reading;

    // The list that holds it: the queue of work (under the lock), then the
    // stack of what is done (set by the worker before its push, read by the
    // walk after its take).
    Request* next = nullptr;
};

// The walk's thread, for the checks; set by startWorkers.
bool onWalkThread();

// Starts workers (detached) until `count` run; returns how many run.
int startWorkers(int count);
int workersRunning();

// Queues the chain `first` .. `last` (linked by `next`), `count` requests.
void submitRequests(Request* first, Request* last, int count);

// The requests handed back since the last collection, chained by `next`,
// or null. No lock is taken when there are none.
Request* collectDone();

// As collectDone, but spins for up to `forNs` (monotonicNow's unit) until
// there is one, when the walk's waits may spin at all; null if none came.
Request* spinForDone(int64_t forNs);

// As collectDone, but waits until there is at least one: first a short
// spin when another processor may be doing it, then `beforeWait` and a
// sleep. Only called while a request is in flight.
Request* waitForDone(void (*beforeWait)());

// The most the window holds, in bytes.
constexpr size_t WINDOW_BYTES = 16u << 20;

bool windowCharge(size_t bytes);
void windowRelease(size_t bytes);
size_t windowUsed();

// Whether the walk's waits should spin a little first: there is a
// processor for the worker beside the walk's.
void setSpinning(bool spin);
