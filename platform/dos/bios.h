// Calls into DOS and the PC's BIOS, each named for what it does, and reads
// and writes of memory outside the program's own segment (the BIOS data
// area, the screen). Private to the DOS platform and its test programs.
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

// The device information of a handle (IOCTL function 4400h); false when DOS
// refuses the call.
inline bool deviceInfo(uint16_t handle, uint16_t& info)
{
    Registers r = {0x4400, handle, 0, 0, 0, 0};
    bool carry = dosCall(r);
    info = r.dx;
    return !carry;
}

// Makes `area` the disk transfer area, where find first and find next keep
// the state of a search and put what they found (function 1Ah).
inline void setTransferArea(const void* area)
{
    Registers r = {0x1A00, 0, 0, offsetOf(area), 0, 0};
    dosCall(r);
}

// Find first (function 4Eh) of a zero-terminated pattern, for the entry kinds
// in `mask`: 0 when an entry was found, otherwise DOS's error code.
inline uint16_t findFirst(const char* pattern, uint8_t mask)
{
    Registers r = {0x4E00, 0, mask, offsetOf(pattern), 0, 0};
    return dosCall(r) ? r.ax : 0;
}

// Find next (function 4Fh) of the search whose record is the transfer area.
inline uint16_t findNext()
{
    Registers r = {0x4F00, 0, 0, 0, 0, 0};
    return dosCall(r) ? r.ax : 0;
}

// Ends the program with `status` (function 4Ch).
[[noreturn]] inline void exitProgram(uint8_t status)
{
    Registers r = {static_cast<uint16_t>(0x4C00 | status), 0, 0, 0, 0, 0};
    dosCall(r);
    for (;;) {
    }
}

// INT 10h, the video BIOS.
inline void videoCall(Registers& r)
{
    asm volatile("int $0x10"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
                 :
                 : "memory", "cc");
}

struct VideoMode {
    uint8_t mode, columns, page; // page: the one shown
};

// The current video mode (function 0Fh).
inline VideoMode videoMode()
{
    Registers r = {0x0F00, 0, 0, 0, 0, 0};
    videoCall(r);
    return {static_cast<uint8_t>(r.ax), static_cast<uint8_t>(r.ax >> 8),
            static_cast<uint8_t>(r.bx >> 8)};
}

// Sets a video mode and clears the screen (function 00h).
inline void setVideoMode(uint8_t mode)
{
    Registers r = {mode, 0, 0, 0, 0, 0};
    videoCall(r);
}

// Where the cursor of `page` is (function 03h).
inline void readCursor(uint8_t page, uint8_t& row, uint8_t& column)
{
    Registers r = {0x0300, static_cast<uint16_t>(page << 8), 0, 0, 0, 0};
    videoCall(r);
    row = static_cast<uint8_t>(r.dx >> 8);
    column = static_cast<uint8_t>(r.dx);
}

// Moves the cursor of `page` (function 02h).
inline void setCursor(uint8_t page, uint8_t row, uint8_t column)
{
    // clang-format off
    Registers r = {0x0200, static_cast<uint16_t>(page << 8), 0,
                   static_cast<uint16_t>(row << 8 | column), 0, 0};
    // clang-format on
    videoCall(r);
}

// The character under the cursor of `page`, with its colours in the high
// byte (function 08h).
inline uint16_t readCell(uint8_t page)
{
    Registers r = {0x0800, static_cast<uint16_t>(page << 8), 0, 0, 0, 0};
    videoCall(r);
    return r.ax;
}

// Moves the screen from the top left corner to row `bottom`, column `right`
// up by `lines`, the new lines blank in `colours` (function 06h).
inline void scrollUp(uint8_t lines, uint8_t colours, uint8_t bottom, uint8_t right)
{
    // clang-format off
    Registers r = {static_cast<uint16_t>(0x0600 | lines), static_cast<uint16_t>(colours << 8), 0,
                   static_cast<uint16_t>(bottom << 8 | right), 0, 0};
    // clang-format on
    videoCall(r);
}

// Sounds the bell: the BIOS writes character 07h without moving the cursor
// (function 0Eh).
inline void ringBell(uint8_t page)
{
    Registers r = {0x0E07, static_cast<uint16_t>(page << 8), 0, 0, 0, 0};
    videoCall(r);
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

// Whether a keystroke is waiting; it stays waiting (function 01h).
inline bool keyReady()
{
    Registers r = {0x0100, 0, 0, 0, 0, 0};
    return !keyboardCall(r);
}

// Takes one keystroke, waiting for one: its scan code in the high byte, its
// character in the low byte (function 00h).
inline uint16_t readKey()
{
    Registers r = {0x0000, 0, 0, 0, 0, 0};
    keyboardCall(r);
    return r.ax;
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
