// The C library's functions that MinGW-w64 lacks.
#include "platform/windows/libc.h"

extern "C" void* memrchr(const void* s, int c, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(s) + n;
    while (n-- > 0)
        if (*--p == static_cast<unsigned char>(c))
            return const_cast<unsigned char*>(p);
    return nullptr;
}
