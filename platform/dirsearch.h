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

// How much of each entry a search reports. A pass that only looks for
// subdirectories needs the name and the kind of entry, which the host gives
// without reading every entry's record.
enum SearchDetail : uint8_t {
    DETAIL_FULL,          // name, attributes, size, stamp
    DETAIL_NAME_AND_KIND, // name and attributes without read-only; no size or stamp
};

struct StampFields {
    uint16_t year, month, day, hour, minute, second;
};

// The host's part: the capacity of directory texts and the entry record.
#if defined(VEXIL_HOST_DOS)
#include "platform/dos/entry.h"
#elif defined(VEXIL_HOST_WINDOWS)
#include "platform/windows/entry.h"
#else
#include "platform/linux/entry.h"
#endif

// The status of a search call: 0 when an entry was found and is in `entry`;
// any other value is a DOS error code and means no entry.
enum SearchStatus : int {
    SEARCH_FOUND = 0,
    SEARCH_FILE_NOT_FOUND = 2,
    SEARCH_PATH_NOT_FOUND = 3,
    SEARCH_ACCESS_DENIED = 5,
    SEARCH_NO_MORE_FILES = 18,
};

// Whether the walk enters a subdirectory named `name`: every one but . and
// .. (other dot names are hidden directories, walked like any other), and
// none whose name no directory text can hold, since a backslash would split
// it. The walk decides by this; a host that reads directories ahead of it
// asks for the same ones.
inline bool walkEnters(const char* name, unsigned long length)
{
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
        return false;
    for (unsigned long i = 0; i < length; i++)
        if (name[i] == '\\')
            return false;
    return true;
}

// The file pattern that every directory's listing pass will search for,
// told once before the walk, so that a host that reads directories ahead of
// the walk can read the records of matching entries with them. A hint: the
// searches themselves stay as they are, and a host may ignore it.
void hintFilePattern(const char* pattern, unsigned length);

// The first `length` characters of the next search's pattern are those of
// the last search's, as its caller knows from how it built the text (the
// walk extends one text and puts it back), so that a host that keeps the
// last text need not compare them. A hint for the next beginSearch alone; a
// host may ignore it.
void hintTextKept(unsigned length);

int beginSearch(const char* pattern, unsigned length, uint8_t mask, SearchDetail detail,
                DirEntry& entry);
int continueSearch(DirEntry& entry);

StampFields decodeStamp(uint32_t stamp);
