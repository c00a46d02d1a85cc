// What the small DOS programs of the tests share: their arguments, read as
// hexadecimal numbers, writes to standard output and the layout of a copy of
// the screen.
#pragma once

#include "platform/common/cmdtail.h"
#include "platform/dos/bios.h"

// The command tail's arguments as hexadecimal numbers; returns how many.
inline unsigned hexArguments(uint16_t* values, unsigned most)
{
    char tail[128];
    unsigned length = readCommandTail(tail);
    unsigned position = 0, start, size, count = 0;
    while (count < most && nextArgument(tail, length, position, start, size)) {
        uint16_t value = 0;
        for (unsigned i = start; i < start + size; i++) {
            char c = tail[i];
            unsigned digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'A' && c <= 'F'            ? c - 'A' + 10
                : c >= 'a' && c <= 'f'            ? c - 'a' + 10
                                                  : 0;
            value = static_cast<uint16_t>(value << 4 | digit);
        }
        values[count++] = value;
    }
    return count;
}

inline void writeOut(const char* data, unsigned length)
{
    uint16_t ignored;
    writeHandle(1, data, length, ignored);
}

// A text screen a line per row, its trailing blanks left off, CR LF after
// each. cell(row, column) gives the character in the low byte and the colours
// in the high; with colours, two hexadecimal digits of those instead.
template <typename CellReader>
inline void writeRows(unsigned rows, unsigned columns, bool colours, CellReader cell)
{
    static const char HEX[] = "0123456789ABCDEF";
    for (unsigned row = 0; row < rows; row++) {
        char line[2 * 255 + 2];
        unsigned n = 0, kept = 0;
        for (unsigned column = 0; column < columns; column++) {
            uint16_t value = cell(row, column);
            if (colours) {
                line[n++] = HEX[value >> 12];
                line[n++] = HEX[(value >> 8) & 0xF];
                kept = n;
            } else {
                line[n++] = static_cast<char>(value);
                if (static_cast<char>(value) != ' ')
                    kept = n;
            }
        }
        line[kept++] = '\r';
        line[kept++] = '\n';
        writeOut(line, kept);
    }
}

// The line after the rows: "cursor RR CC mode MM keys NN", two decimal
// digits each.
inline void writeCursorLine(unsigned row, unsigned column, unsigned mode, unsigned keys)
{
    char last[] = "cursor 00 00 mode 00 keys 00\r\n";
    const unsigned values[] = {row, column, mode, keys};
    for (unsigned i = 0; i < 4; i++) {
        unsigned at = i == 0 ? 7 : i == 1 ? 10 : i == 2 ? 18 : 26;
        last[at] = static_cast<char>('0' + values[i] / 10 % 10);
        last[at + 1] = static_cast<char>('0' + values[i] % 10);
    }
    writeOut(last, sizeof last - 1);
}

// Ends the program but keeps its first `paragraphs` of memory, counted from
// the PSP, where a handler stays in place.
inline void stayResident(uint16_t paragraphs)
{
    Registers r = {0x3100, 0, 0, paragraphs, 0, 0};
    dosCall(r);
}

// Puts `handler` on INT 16h, the old handler kept in `old` for it to go on
// to, and stays resident with everything up to `end`. The environment's
// copy is not needed while resident.
inline void stayOnKeyboard(void (*handler)(), FarPointer& old, const void* end)
{
    old = getVector(0x16);
    setVector(0x16, {offsetOf(reinterpret_cast<const void*>(handler)), ownSegment()});
    uint16_t environment = peekWord(ownSegment(), 0x2C);
    asm volatile("pushw %%es\n\tmovw %w0, %%es\n\tint $0x21\n\tpopw %%es"
                 :
                 : "r"(environment), "a"(static_cast<uint16_t>(0x4900))
                 : "memory", "cc");
    stayResident(static_cast<uint16_t>((offsetOf(end) + 15u) / 16));
}
