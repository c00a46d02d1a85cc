// The capacities of texts and the entry record on DOS. Included by
// platform/dirsearch.h only.
#pragma once

#include <stdint.h>

// Directory texts and search patterns, as DOS takes them.
constexpr unsigned PATH_TEXT_MAX = 79;
// The directory part of the argument keeps its first 67 characters.
constexpr unsigned DIR_PART_MAX = 67;

// One search in progress and its current entry. DOS keeps the state of a
// search and the entry it found in one record, the disk transfer area; the
// fields above it are copied out of that record after every call.
struct DirEntry {
    const char* name; // the record's own name
    unsigned nameLength;
    uint8_t attributes;
    uint32_t stamp; // DOS form: time in the low 16 bits, date in the high
    uint32_t size;
    struct { // the platform's own; callers leave it alone
        uint8_t area[43];
    } search;
};
