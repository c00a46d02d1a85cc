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

// Makes this search's record current, then asks DOS; copies the entry out
// of the record when one was found.
static int searchCall(uint16_t function, DirEntry& entry, const char* pattern, uint8_t mask)
{
    uint8_t* area = entry.search.area;
    Registers r = {0x1A00, 0, 0, offsetOf(area), 0, 0};
    dosCall(r);
    r = {function, 0, mask, offsetOf(pattern), 0, 0};
    if (dosCall(r))
        return r.ax;
    entry.attributes = area[AREA_ATTRIBUTES];
    entry.stamp = static_cast<uint32_t>(wordAt(area + AREA_DATE)) << 16 | wordAt(area + AREA_TIME);
    entry.size = static_cast<uint32_t>(wordAt(area + AREA_SIZE + 2)) << 16 | wordAt(area + AREA_SIZE);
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
    return searchCall(0x4E00, entry, text, mask);
}

int continueSearch(DirEntry& entry)
{
    return searchCall(0x4F00, entry, nullptr, 0);
}
