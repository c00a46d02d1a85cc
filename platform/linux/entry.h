// The capacities of texts and the entry record on this host. Included by
// platform/dirsearch.h only. Types and sizes alone: no code runs here.
#pragma once

#include <stdint.h>

// Capacity of directory texts and search patterns. On this host paths have
// no practical limit, so the walk may go far below the kernel's own limit on
// one path name.
constexpr unsigned PATH_TEXT_MAX = 1u << 20;
// The directory part of the argument is not cut: it takes what the text holds.
constexpr unsigned DIR_PART_MAX = PATH_TEXT_MAX;

// One search in progress and its current entry. The name points into the
// search's own storage and stays valid until the next call on this search.
struct DirEntry {
    const char* name;
    unsigned nameLength;
    uint8_t attributes;
    uint32_t stamp; // DOS form: time in the low 16 bits, date in the high
    uint64_t size;
    struct { // the platform's own; callers leave it alone
        uint32_t level;
        uint32_t generation;
        uint32_t cursor;
        uint32_t record; // the read-ahead's record of the next match
        char key[11];
        uint8_t mask;
        uint8_t detail;
    } search;
};
