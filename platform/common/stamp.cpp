// Packing host times into DOS stamps.
#include "platform/common/stamp.h"

#include "platform/dirsearch.h"

uint32_t packStamp(const struct tm& local)
{
    // Compared as years since 1900, as given: adding 1900 to the last years
    // the C library can tell would overflow an int.
    if (local.tm_year < 1980 - 1900)
        return (0u << 25) | (1u << 21) | (1u << 16);
    if (local.tm_year > 2107 - 1900)
        return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    uint32_t date = (static_cast<uint32_t>(local.tm_year - (1980 - 1900)) << 9)
        | (static_cast<uint32_t>(local.tm_mon + 1) << 5) | static_cast<uint32_t>(local.tm_mday);
    uint32_t time = (static_cast<uint32_t>(local.tm_hour) << 11)
        | (static_cast<uint32_t>(local.tm_min) << 5) | static_cast<uint32_t>(local.tm_sec / 2);
    return (date << 16) | time;
}

uint32_t stampOfTime(time_t t)
{
    struct tm local = {};
    if (!localtime_r(&t, &local))
        local.tm_year = t < 0 ? 0 : 300; // beyond what the C library can tell
    return packStamp(local);
}
