// The processors this process may run on: its affinity, and the CPU quota
// of its control group. Private to the Linux platform. Asked on the walk's
// thread, as the read-ahead decides its threads.
#pragma once

// At least 1.
int processorsAllowed();
