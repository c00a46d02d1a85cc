// The directory search on DOS: find first and find next, each search with
// its own transfer area, made current before every call.
#include "platform/dirsearch.h"

#include "platform/dos/bios.h"

// Where find first and find next put what they found in the transfer area.
enum : unsigned {
    AREA_ATTRIBUTES = 0x15,
    AREA_TIME = 0x16,
    AREA_DATE = 0x18,
    AREA_SIZE = 0x1A,
    AREA_NAME = 0x1E, // zero-terminated, at most 12 characters
};

static uint16_t wordAt(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Makes this search's record current, then asks DOS to find the first
// entry of `pattern` (or, with none, the next); copies the entry out of the
// record when one was found.
static int searchCall(DirEntry& entry, const char* pattern, uint8_t mask)
{
    uint8_t* area = entry.search.area;
    setTransferArea(area);
    uint16_t status = pattern ? findFirst(pattern, mask) : findNext();
    if (status != 0)
        return status;
    entry.attributes = area[AREA_ATTRIBUTES];
    entry.stamp = static_cast<uint32_t>(wordAt(area + AREA_DATE)) << 16 | wordAt(area + AREA_TIME);
    entry.size = static_cast<uint32_t>(wordAt(area + AREA_SIZE + 2)) << 16
        | wordAt(area + AREA_SIZE);
    entry.name = reinterpret_cast<const char*>(area + AREA_NAME);
    unsigned length = 0;
    while (length < 12 && entry.name[length] != 0)
        length++;
    entry.nameLength = length;
    return SEARCH_FOUND;
}

int beginSearch(const char* pattern, unsigned length, uint8_t mask, SearchDetail, DirEntry& entry)
{
    if (length > PATH_TEXT_MAX)
        return SEARCH_PATH_NOT_FOUND; // no such path can be named
    char text[PATH_TEXT_MAX + 1];
    for (unsigned i = 0; i < length; i++)
        text[i] = pattern[i];
    text[length] = 0;
    return searchCall(entry, text, mask);
}

int continueSearch(DirEntry& entry)
{
    return searchCall(entry, nullptr, 0);
}

// DOS reads nothing ahead: the hint has no use here.
void hintFilePattern(const char*, unsigned) { }

void hintTextKept(unsigned) { }
