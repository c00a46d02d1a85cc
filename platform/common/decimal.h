// Decimal digits of a number, for the listing and the console on every host.
#pragma once

#include <stdint.h>

// Writes the digits of `value` at the end of `digits`; returns where they
// start. Twenty digits hold any 64-bit value.
inline char* formatDecimal(uint64_t value, char (&digits)[24])
{
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    return p;
}

// The same for a signed value, with a minus sign before a negative one.
inline char* formatSignedDecimal(int64_t value, char (&digits)[24])
{
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value)
                                   : static_cast<uint64_t>(value);
    char* p = formatDecimal(magnitude, digits);
    if (value < 0)
        *--p = '-';
    return p;
}
