// The directory search and the packed date and time: the host's directory
// listing seen as the find-first / find-next interface of the design, with
// each entry's record in the DOS form (8-bit attributes, packed stamp).
#pragma once

#include <stdint.h>

enum : uint8_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
    ATTR_ANY = 0x3F,
};

// Capacity of directory texts and search patterns. On this host paths have
// no practical limit, so the walk may go far below the kernel's own limit on
// one path name.
constexpr unsigned PATH_TEXT_MAX = 1u << 20;

// How much of each entry a search reports. A pass that only looks for
// subdirectories needs the name and the kind of entry, which the host gives
// without reading every entry's record.
enum SearchDetail : uint8_t {
    DETAIL_FULL,          // name, attributes, size, stamp
    DETAIL_NAME_AND_KIND, // name and attributes without read-only; no size or stamp
};

// One search in progress and its current entry. The name points into the
// search's own storage and stays valid until the next call on this search.
struct DirEntry {
    const char* name;
    unsigned nameLength;
    uint8_t attributes;
    uint32_t stamp;  // DOS form: time in the low 16 bits, date in the high
    uint64_t size;
    struct {         // the platform's own; callers leave it alone
        uint32_t level;
        uint32_t generation;
        uint32_t cursor;
        char key[11];
        uint8_t mask;
        uint8_t detail;
    } search;
};

struct StampFields {
    uint16_t year, month, day, hour, minute, second;
};

// Status 0: an entry was found and is in `entry`. Any other value is a DOS
// error code (2 file not found, 3 path not found, 5 access denied, 18 no more
// files) and means no entry.
int beginSearch(const char* pattern, unsigned length, uint8_t mask,
                SearchDetail detail, DirEntry& entry);
int continueSearch(DirEntry& entry);

StampFields decodeStamp(uint32_t stamp);
