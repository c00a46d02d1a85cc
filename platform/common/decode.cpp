// Decoding the packed DOS date and time; the same on every host.
#include "platform/dirsearch.h"

StampFields decodeStamp(uint32_t stamp)
{
    uint16_t date = static_cast<uint16_t>(stamp >> 16);
    uint16_t time = static_cast<uint16_t>(stamp);
    StampFields f;
    f.year = static_cast<uint16_t>(1980 + (date >> 9));
    f.month = (date >> 5) & 0x0F;
    f.day = date & 0x1F;
    f.hour = time >> 11;
    f.minute = (time >> 5) & 0x3F;
    f.second = static_cast<uint16_t>(2 * (time & 0x1F));
    return f;
}
