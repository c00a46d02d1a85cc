// EATMEM n: stays resident holding all of its memory but the last n
// (hexadecimal) paragraphs, so that the next program starts with less
// memory than it may need. What it takes is not given back.
#include "tests/dos/tools/tool.h"

int main(int, char**)
{
    uint16_t left[1];
    if (hexArguments(left, 1) != 1)
        return 1;
    uint16_t self = ownSegment();
    uint16_t end = peekWord(self, 2); // the segment just past this block
    uint16_t own = static_cast<uint16_t>(end - self);
    if (own <= left[0] + 0x100)
        return 1;
    stayResident(static_cast<uint16_t>(own - left[0]));
    return 1;
}
