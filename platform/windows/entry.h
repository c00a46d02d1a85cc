// The capacities of texts and the entry record on Windows. Included by
// platform/dirsearch.h only.
#pragma once

#include <stdint.h>

// Capacity of directory texts and search patterns. The system reaches paths
// of up to 32,767 UTF-16 units through the \\?\ form; as UTF-8 such a path
// takes at most three times as many bytes.
constexpr unsigned PATH_TEXT_MAX = 3u * 32767u;
// The directory part of the argument is not cut: it takes what the text holds.
constexpr unsigned DIR_PART_MAX = PATH_TEXT_MAX;

struct WindowsSearch; // the platform's record of one search (dirsearch.cpp)

// One search in progress and its current entry. The name points into the
// search's own record and stays valid until the next call on this search.
struct DirEntry {
    const char* name;
    unsigned nameLength;
    uint8_t attributes;
    uint32_t stamp; // DOS form: time in the low 16 bits, date in the high
    uint64_t size;
    struct { // the platform's own; callers leave it alone
        WindowsSearch* record;
    } search;
};
