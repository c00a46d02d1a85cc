// Running out of memory: the heap through the C++ allocator, and the walk's
// own stack. Either ends the run as the DOS build ends when it has too
// little: "Not enough memory" on the console and exit status 8, the listing
// so far passed on first. Private to the Linux platform. The main thread's,
// but for the allocator's handler, which runs in whichever thread an
// allocation fails: on a worker it gives up that reading (std::bad_alloc).
#pragma once

#include <stddef.h>

// Sets the end of the run for an allocation that cannot be had. Called once,
// before the program's work starts.
void watchMemory();

// "Not enough memory" on the console, the listing so far passed on, status 8.
[[noreturn]] void endForMemory();

// The stack the walk runs on, from its lowest address; until it is set, no
// stack is watched.
void setWalkStack(const void* lowest, size_t size);

// Whether the stack has too little room left below the caller for one more
// directory level and whatever that level may call.
bool stackRunningLow();
