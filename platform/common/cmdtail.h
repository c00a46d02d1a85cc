// The division of a command tail into arguments, the same on every host: at
// every byte 0x20 or below, a run of them being one separator, no quoting.
#pragma once

// Finds the first argument at or after `position` in `tail`; on success
// gives its start and length and moves `position` past it.
bool nextArgument(const char* tail, unsigned length, unsigned& position,
                  unsigned& start, unsigned& argumentLength);
