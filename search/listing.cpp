// The listing line, written piece by piece on the listing stream.
#include "search/listing.h"

#include "app/globals.h"
#include "platform/console.h"

// A number below 10 gets a leading zero (month, minute).
static void writeTwoDigits(unsigned value)
{
    if (value < 10)
        listingWrite("0", 1);
    listingWriteNumber(value, 0);
}

void writeListingLine(const DirEntry& entry, const char* dir, unsigned dirLength)
{
    listingWriteName(entry.name, entry.nameLength, 12);
    listingWrite(" ", 1);
    if (entry.attributes & ATTR_DIRECTORY) {
        // Twelve characters against the 13 of size and flags, so a directory's date stands one
        // column left of a file's.
        listingWrite("  Directory ", 12);
    } else {
        // flags[0] is never set: its blank keeps the flags apart from the size, even when that
        // fills its field. Read-only and archive together give " R  A".
        char flags[5] = {' ', ' ', ' ', ' ', ' '};
        if (entry.attributes & ATTR_READ_ONLY)
            flags[1] = 'R';
        if (entry.attributes & ATTR_HIDDEN)
            flags[2] = 'H';
        if (entry.attributes & ATTR_SYSTEM)
            flags[3] = 'S';
        if (entry.attributes & ATTR_ARCHIVE)
            flags[4] = 'A';
        listingWriteNumber(entry.size, 8);
        listingWrite(flags, 5);
    }
    listingWriteNumber(stampFields.day, 3);
    listingWrite("/", 1);
    writeTwoDigits(stampFields.month);
    listingWrite("/", 1);
    listingWriteNumber(stampFields.year, 4);
    listingWrite(" ", 1);
    listingWriteNumber(stampFields.hour, 2);
    listingWrite(":", 1);
    writeTwoDigits(stampFields.minute);
    listingWrite(" ", 1);
    // Only dirLength characters are the directory's: the walk's buffer may still hold the search
    // pattern behind them.
    listingWriteName(dir, dirLength, 0);
    listingLineBreak();
}
