// What the compiler may call on its own: copying, filling and comparing
// memory, and 64-bit division, which the 386 has no instruction for.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* to, const void* from, size_t n)
{
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memmove(void* to, const void* from, size_t n)
{
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    if (n == 0 || d <= s || d >= s + n)
        return memcpy(to, from, n);
    // Overlapping with the source below: copied from the end down.
    d += n - 1;
    s += n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, size_t n)
{
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int memcmp(const void* a, const void* b, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(a);
    const unsigned char* q = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; i++)
        if (p[i] != q[i])
            return p[i] < q[i] ? -1 : 1;
    return 0;
}

// Quotient of n by d, with the remainder in `remainder`. Values that fit in
// 32 bits, as nearly all do, take the 386's own division.
static uint64_t divide(uint64_t n, uint64_t d, uint64_t& remainder)
{
    if ((n >> 32) == 0 && (d >> 32) == 0) {
        uint32_t a = static_cast<uint32_t>(n), b = static_cast<uint32_t>(d);
        remainder = a % b;
        return a / b;
    }
    uint64_t q = 0, r = 0;
    for (int bit = 63; bit >= 0; bit--) {
        r = (r << 1) | ((n >> bit) & 1);
        if (r >= d) {
            r -= d;
            q |= uint64_t(1) << bit;
        }
    }
    remainder = r;
    return q;
}

uint64_t __udivdi3(uint64_t n, uint64_t d)
{
    uint64_t r;
    return divide(n, d, r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d)
{
    uint64_t r;
    divide(n, d, r);
    return r;
}
}
