// Standard input, output and error kept for what they are: the run's own
// descriptors never take their numbers. Private to the Linux platform. Any
// thread that opens a descriptor calls it, the workers too; it touches
// nothing but that descriptor.
#pragma once

// Moves a descriptor that landed on 0, 1 or 2 (closed at start, and to stay
// so) above them. Returns the descriptor to use, or -1.
int keepOffStandard(int fd);
