// The run's one budget of descriptors: what the open-file limit leaves
// beside the descriptors open at start (those a parent left open included)
// and the few the run opens for itself, shared out between the levels of
// the walk and the read-ahead. Set up at start while the process has one
// thread; the walk's thread's alone from then on.
//
// Each share has one counter, kept by its owner and asserted here before
// every take: the levels count each level that holds a descriptor and the
// anchor of the way up (levels.cpp), the read-ahead each descriptor from
// the request that will open it until the request that closes it is back
// (readahead.cpp). A level that borrows a node's descriptor counts in both:
// it is one of the levels' few, whose sparing gives it back, and the
// read-ahead closes it. So the counters over-count by at most the levels'
// share, and the run never holds more than the budget says.
//
//   startDescriptorBudget  at start: the soft limit raised, the open descriptors counted, the table grown
//   levelsShare            how many levels keep a descriptor at once, beyond the few always kept
//   readingShare           what the read-ahead may hold now
//   lowerReadingShare      the host refused a descriptor: the read-ahead asks for less
//   descriptorsAtMost      all the run may hold at once, those open at start included
//   takeForLevel, takeForReading  the asserted takes
#pragma once

// Works the budget out and grows the kernel's table of descriptors to hold
// it, before any second thread exists: once threads share the table, each
// growth waits for an RCU grace period (milliseconds), and so does every
// thread that opens a descriptor meanwhile. Called once, before the run
// opens anything of its own; the procedures below work it out themselves
// at their first call if it was not (the tests').
void startDescriptorBudget();

int levelsShare();
int readingShare();
void lowerReadingShare(int share);
int descriptorsAtMost();

// The levels beyond their share at the moment of a take: the base, the two
// deepest levels and the anchor stay open whatever the share, and a level
// just added is spared only after its descriptor is taken.
constexpr int LEVELS_ALWAYS_KEPT = 5;

// Checks that a take stays within its share; `held` is the owner's count
// before the take.
void takeForLevel(int held);
void takeForReading(int held);
