// How many threads read ahead, when their count grows, and which file
// systems workers read: the read-ahead's policy, apart from its mechanism
// (readahead.cpp). Everything here runs on the walk's thread. Private to
// the directory search.
//
//   threadsAtStart      the count a run starts with, and whether it may grow
//   threadsMayRun       whether this run may have worker threads at all
//   threadsOnDisk       the count once readings are seen to wait for a device
//   onLocalDisk         a file system whose readings never wait on a server
#pragma once

// Waits for the device seen this many times, and the default counts the
// tree as one on the disk.
constexpr int WAITS_ON_DISK = 8;
// The most threads in all, by VEXIL_THREADS or by growth.
constexpr int MOST_THREADS = 64;
// The most the default grows to on a local disk.
constexpr int DEFAULT_THREADS_ON_DISK = 32;

// The threads in all (the walk is one) a run starts with, on `processors`
// processors: VEXIL_THREADS when it is set, the default otherwise (then
// `byDefault` is set, and the count may grow).
int threadsAtStart(int processors, bool& byDefault);

// Whether workers may run at all in this process.
bool threadsMayRun();

// The count the default grows to once readings wait for the device: a
// disk serves many at once, the server of a remote start directory more
// (and there the default takes that count as soon as it knows the start's
// file system).
int threadsOnDisk(bool remote);

// Whether `fd` is on a local disk (or in memory).
bool onLocalDisk(int fd);
