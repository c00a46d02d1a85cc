// Calls into DOS and the PC's BIOS, and reads and writes of memory outside
// the program's own segment (the BIOS data area, the screen). Private to the
// DOS platform.
#pragma once

#include <stdint.h>

struct Registers {
    uint16_t ax, bx, cx, dx, si, di;
};

// The offset of an object in the program's one segment, where DOS wants it.
inline uint16_t offsetOf(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// INT 21h. Returns the carry flag, which DOS sets on an error (code in ax).
inline bool dosCall(Registers& r)
{
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                   "=@ccc"(carry)
                 :
                 : "memory");
    return carry;
}

// Writes to a handle (function 40h). Returns the carry flag; `result` is the
// count of bytes written, or the error code when the carry is set.
inline bool writeHandle(uint16_t handle, const char* data, unsigned length, uint16_t& result)
{
    Registers r = {0x4000, handle, static_cast<uint16_t>(length), offsetOf(data), 0, 0};
    bool carry = dosCall(r);
    result = r.ax;
    return carry;
}

// INT 10h, the video BIOS.
inline void videoCall(Registers& r)
{
    asm volatile("int $0x10"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
}

// INT 16h, the keyboard BIOS. Returns the zero flag (function 01h: set when
// no key is waiting).
inline bool keyboardCall(Registers& r)
{
    bool zero;
    asm volatile("int $0x16"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "=@ccz"(zero)
                 :
                 : "memory");
    return zero;
}

inline uint8_t peekByte(uint16_t segment, uint16_t offset)
{
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline uint16_t peekWord(uint16_t segment, uint16_t offset)
{
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

inline void pokeWord(uint16_t segment, uint16_t offset, uint16_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovw %w2, %%fs:(%1)"
                 :
                 : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value)
                 : "memory");
}

// The program's segment: code, data and stack share it.
inline uint16_t ownSegment()
{
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// An interrupt vector: where the handler of an interrupt lies.
struct FarPointer {
    uint16_t offset, segment;
};

inline FarPointer getVector(uint8_t number)
{
    FarPointer p;
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w0\n\tpopw %%es"
                 : "=r"(p.segment), "=b"(p.offset)
                 : "a"(static_cast<uint16_t>(0x3500 | number))
                 : "memory");
    return p;
}

inline void setVector(uint8_t number, FarPointer p)
{
    asm volatile("pushw %%ds\n\tmovw %w0, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "r"(p.segment), "d"(p.offset), "a"(static_cast<uint16_t>(0x2500 | number))
                 : "memory");
}

// The command tail as DOS keeps it in the program segment prefix (offset 80h:
// its length, then the text), copied out; returns its length.
inline unsigned readCommandTail(char (&tail)[128])
{
    const volatile char* psp = reinterpret_cast<const volatile char*>(0x80);
    unsigned length = static_cast<uint8_t>(psp[0]);
    if (length > 127)
        length = 127;
    for (unsigned i = 0; i < length; i++)
        tail[i] = psp[1 + i];
    return length;
}
