// A broken rule of concurrent code reported and the run aborted (check.h).
#include "platform/linux/run/check.h"

#include <stdio.h>
#include <stdlib.h>

void checkFailed(const char* what, const char* file, int line)
{
    fprintf(stderr, "vexil: %s:%d: check failed: %s\n", file, line, what);
    abort();
}
