// Steps over the levels of the directory search as the search takes them,
// and what the tests of the levels look at: which levels hold a descriptor,
// whether it leads to the level's own directory, how many the process holds.
// Plain functions without GoogleTest, so that a child process can use them.
#pragma once

#include "platform/linux/search/levels.h"

#include <stddef.h>

#include <string>

namespace lt {

// Enters directory `name` below the deepest level: as the walk does when
// `walked` (no link followed, refused when it is already being walked), or
// as a step the user typed (links followed). Returns what went wrong, or "".
std::string enter(const std::string& name, bool walked);

// Levels in use that hold a descriptor.
int levelsOpen();

// Whether level `k` holds a descriptor of its own directory.
bool holdsItsDirectory(size_t k);

// Descriptors open in this process.
int openDescriptors();

// Drops every level below the base and marks the base as none of the
// directory search's own, so that a search in a later test of the same
// process starts its base afresh instead of taking this one for its own.
void leaveAll();

} // namespace lt
