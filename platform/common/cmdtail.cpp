// The division of a command tail into arguments.
#include "platform/common/cmdtail.h"

static bool isSeparator(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

bool nextArgument(const char* tail, unsigned length, unsigned& position,
                  unsigned& start, unsigned& argumentLength)
{
    unsigned i = position;
    while (i < length && isSeparator(tail[i]))
        i++;
    start = i;
    while (i < length && !isSeparator(tail[i]))
        i++;
    position = i;
    argumentLength = i - start;
    return argumentLength > 0;
}
