// The report of a failed write.
#include "platform/common/failure_line.h"

// Indexed by FailPlace, so the order must follow that enum's.
static const char* const PLACE_TEXTS[] = {"0001:0001", "0001:0002", "0002:0001"};

unsigned formatFailureLine(int code, FailPlace place, char (&line)[FAILURE_LINE_MAX])
{
    static const char HEAD[] = "Runtime error ";
    unsigned n = 0;
    for (const char* p = HEAD; *p; p++)
        line[n++] = *p;
    // Unsigned before the remainder, so a negative code still gives digits; 5 becomes 005, and
    // 1005 does too.
    unsigned value = static_cast<unsigned>(code) % 1000;
    line[n++] = static_cast<char>('0' + value / 100);
    line[n++] = static_cast<char>('0' + value / 10 % 10);
    line[n++] = static_cast<char>('0' + value % 10);
    for (const char* p = " at "; *p; p++)
        line[n++] = *p;
    for (const char* p = PLACE_TEXTS[place]; *p; p++)
        line[n++] = *p;
    line[n++] = '.';
    line[n++] = '\r';
    line[n++] = '\n';
    // Always 14 + 3 + 4 + 9 + 3 = 33 characters, with no terminating zero: callers need this
    // length.
    return n;
}
