// The levels of the walk as last seen, each with its device and inode, in a
// stack with a hash set over it: which levels hold a given directory, found
// without going through all of them, for the loop check of a walk tens of
// thousands of levels deep. The levels (levels.cpp) keep it caught up; the
// walk's thread's alone.
//
//   seeLevel           the level below the deepest seen, added
//   forgetDeepestSeen  the deepest seen, dropped
//   seenCount, seenGeneration  the levels seen, and the generation each had then
//   deepestSeen, shallowerSeen  the levels of one directory, deepest first
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Adds the level after the deepest seen: its directory and generation.
// An allocation that fails ends the run with "Not enough memory", as any
// on the walk's thread does.
void seeLevel(dev_t dev, ino_t ino, uint32_t generation);

// Drops the deepest level seen, which is the deepest of its directory too.
void forgetDeepestSeen();

size_t seenCount();
uint32_t seenGeneration(size_t i);

// 1 + the deepest level seen of directory `dev`, `ino`, or 0 when none is;
// then 1 + the next shallower level of the same directory from `v`, or 0.
size_t deepestSeen(dev_t dev, ino_t ino);
size_t shallowerSeen(size_t v);
