// What the small DOS programs of the tests share: their arguments, read as
// hexadecimal numbers, and writes to standard output.
#pragma once

#include "platform/common/cmdtail.h"
#include "platform/dos/bios.h"

// The command tail's arguments as hexadecimal numbers; returns how many.
inline unsigned hexArguments(uint16_t* values, unsigned most)
{
    const volatile char* psp = reinterpret_cast<const volatile char*>(0x80);
    char tail[128];
    unsigned length = static_cast<uint8_t>(psp[0]);
    for (unsigned i = 0; i < length && i < 127; i++)
        tail[i] = psp[1 + i];
    unsigned position = 0, start, size, count = 0;
    while (count < most && nextArgument(tail, length, position, start, size)) {
        uint16_t value = 0;
        for (unsigned i = start; i < start + size; i++) {
            char c = tail[i];
            unsigned digit = c >= '0' && c <= '9' ? c - '0'
                           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                           : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
            value = static_cast<uint16_t>(value << 4 | digit);
        }
        values[count++] = value;
    }
    return count;
}

inline void writeOut(const char* data, unsigned length)
{
    Registers r = {0x4000, 1, static_cast<uint16_t>(length), offsetOf(data), 0, 0};
    dosCall(r);
}
