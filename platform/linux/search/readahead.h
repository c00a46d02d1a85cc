// Reading ahead of the walk on worker threads: the directories the walk is
// about to enter read before it gets there, each with the records of the
// entries that match the file pattern. Private to the directory search.
//
// The design. The walk's thread owns the tree of directories known ahead
// (Node), every pin on a node's descriptor, the one budget of descriptors
// and the order of the work; workers only execute requests (readqueue.h):
// "read this name below this descriptor", "close these descriptors". The
// walk queues the requests in its own order (where each directory comes in
// a depth-first walk), collects what the workers hand back, and owns each
// finished reading alone from then on. So no node is ever touched by a
// worker, and no rule is needed on which thread may free one. The planning
// stays on the walk, not shared with the workers, because then every field
// has one owner that a reader can name, the queue's one lock guards the
// queue of work and its counts alone (readqueue.h), and each procedure here
// is the walk's.
// Its cost is that a directory's subdirectories are queued only once the
// walk has collected its reading; the walk collects at every directory it
// enters, and workers claim several requests at a time and hand each back
// as soon as it is done.
//
// States of a node, all changed by the walk's thread alone:
//
//   state    how it is reached                        next
//   ASKED    its reading was queued for the workers   PARKED, FAILED, OWN
//   PARKED   its reading was collected, unused        TAKEN; FAILED when left
//   FAILED   no reading of it serves: a worker could  OWN, or freed when left
//            not read it, the walk left it first, or
//            it left it parked (discardParked)
//   OWN      the walk reads it itself                 (freed when left)
//   TAKEN    the walk took its reading                (freed when left)
//
// A request in flight (node.request) has one step shared with a worker,
// the request's `taker`, an atomic: NONE to WORKER by the worker that
// reads it, or NONE to WALK by the walk that reaches the directory first
// and reads it itself (the node becomes OWN at once; the request comes
// back unread). So the walk never waits for a reading that no worker
// has begun; and while the tree is read from memory, it waits for one that
// a worker has begun only for a moment (WORKER_PATIENCE_NS): past that the
// worker has most likely lost its processor, and the walk reads the
// directory itself (the node becomes OWN; the worker's reading is dropped
// when it comes back). A node is freed once the walk has left it, no request of its
// own or below its descriptor is in flight, and no level holds it.
//
// A worker reads the request's `name` where the walk wrote it: in the
// childNames of the node it reads below (`below`). Those stay as they are
// while it is in flight, for three facts together: the request holds a pin
// on that node until the walk collects it, or until the walk takes it over
// before any worker began it (no worker reads it then); a node with a pin
// is never freed (settle); and childNames is filled, swapped or handed to a
// spare node only while the node has no pin (asserted where it is).
//
// Descriptors: a node's descriptor is open while a level of the walk uses
// it, while a request below it is in flight, or while its parked reading or
// its subdirectories still to be asked need it; closing is a request too,
// so that the walk makes no call for it, except when the host has refused
// the walk a descriptor (letGoOfDescriptors): then the walk closes them
// itself at once. The budget (budget.h) counts each descriptor from the
// request that will open it until the request that closes it is back.
//
//   readAheadOn         whether workers run (VEXIL_THREADS, the processors)
//   setFileKey          the file pattern's key, handed down before the walk
//   planBelow           a directory the walk read itself: its subdirectories asked
//   takeReading         the reading of a subdirectory the walk enters, if a worker has it
//   renewNode           a reading the walk will not use dropped, a node for its own
//   giveBackReading     the lists of a reading the walk is done with, kept to serve again
//   releaseDescriptor   a level no longer holds its node's descriptor
//   leaveNode           the walk has left the directory: all below it goes
//   finishNode          nothing is left to ask below a level: its node goes
//   letGoOfDescriptors  out of descriptors: those waiting to be closed closed now
//   takeBackDescriptors still out: all but the levels' descriptors given back
//   checksAreRoundTrips whether each check of a reading on `dev` asks a server
//   looksAreCheap       whether a look at a directory on `dev` is known to be cheap
//   sampleOwnReading    whether the walk watches its own reading for waits on the device
//   ownReadingWaited    it did: the default may bring on workers
//   nodesAlive, readingsTaken, settleReadAhead, awaitReadings  for the tests: what is left, once all is back
#pragma once

#include "platform/linux/search/reading.h"

#include <stddef.h>
#include <sys/types.h>

struct Node; // the walk's; opaque outside readahead.cpp

// Whether workers read ahead. Decided at the first call; the default may
// turn it on later, once readings are seen to wait for the device.
bool readAheadOn();

// The key of the file pattern that every directory's listing uses.
void setFileKey(const char key[KEY_LENGTH]);

// The walk read the directory open as `fd` (on device `dev`) itself into
// `entries`; `node` stands for it (null when it has none). Queues its
// subdirectories and returns its node; when it did, the node holds `fd`
// from then on and `fdShared` is set: the level gives it back through
// releaseDescriptor.
Node* planBelow(Node* node, int fd, dev_t dev, const EntryList& entries, bool& fdShared);

// The walk enters subdirectory `name` of the directory of `parent`: true
// with its reading moved into `reading` when a worker read it (waiting for
// one that a worker has begun); false when the walk reads it itself. Either
// way `child` is its node (or null), and with a reading the node holds its
// descriptor for the level.
bool takeReading(Node* parent, const char* name, size_t length, Reading& reading, Node*& child,
                 void (*beforeWait)());

// The walk will not use the reading it took of `old` (the name leads
// elsewhere now, or it changed): all that was read below it dropped, and
// a node in its place for the walk's own reading.
Node* renewNode(Node* old);

// The walk is done with the lists of `reading` (its descriptor is not
// touched): their room kept for the workers' next readings.
void giveBackReading(Reading& reading);

// The level of `node`'s directory gives back its hold on the descriptor.
void releaseDescriptor(Node* node);

// The walk will not come back to `node`: it and all below it go.
void leaveNode(Node* node);

// The walk has entered the last subdirectory of `node`'s directory, and
// nothing is in flight below it: the node goes now, not when the walk
// leaves the directory, so that a level the walk is in holds no node of the
// read-ahead once there is nothing left to ask below it (a chain of 40,000
// levels would keep 40,000). When `fdShared`, the level's descriptor is the
// node's, and becomes the level's own. True when the node went: the level
// then drops it.
bool finishNode(Node* node, bool fdShared);

// Out of descriptors: those the read-ahead let go of are closed now, by
// the walk itself, and the read-ahead asks for less from then on.
void letGoOfDescriptors();

// Still out of descriptors: every request in flight waited for, every
// parked reading dropped and the asking stopped, so that only the
// descriptors levels hold stay open; false when none came back. The walk
// never gives up on a directory for want of a descriptor a worker holds.
bool takeBackDescriptors();

// Whether a reading on device `dev` is on the start directory's network or
// FUSE mount, where each check of it is a round trip to the server.
bool checksAreRoundTrips(dev_t dev);

// Whether a look at a directory on device `dev` is known to be cheap: it is
// on the start directory's file system, a local disk's.
bool looksAreCheap(dev_t dev);

// Whether the walk's own open or reading about to start is watched for
// waits on the device; it did wait: the default may bring on workers. The
// walk is the one thread that reads then, so a sleep of its own during an
// open or a reading is a wait for the device, however short (a disk that
// answers in 100 us is still one whose waits overlap).
bool sampleOwnReading();
void ownReadingWaited();

// For the tests: nodes not yet freed, readings the walk took from
// workers, and every request in flight waited for, so that only what the
// walk holds is left.
size_t nodesAlive();
size_t readingsTaken();
void settleReadAhead();
// For the tests: every request in flight waited for and collected, what the
// walk may still take kept for it.
void awaitReadings();
