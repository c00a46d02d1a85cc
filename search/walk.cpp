// The recursive walk: each call shows its directory, walks its
// subdirectories first and then lists its own matches. Reads filePattern,
// adds to matchCount, writes the console status line and the listing.
#include "search/walk.h"

#include "app/globals.h"
#include "platform/console.h"
#include "search/listing.h"

// A pressed key stays waiting, so every level of the walk sees it in turn.
static bool stopRequested()
{
    return KEY_TEST && keyWaiting();
}

// A directory the walk enters (walkEnters says which).
static bool isSubdirectory(const DirEntry& entry)
{
    return (entry.attributes & ATTR_DIRECTORY) && walkEnters(entry.name, entry.nameLength);
}

// `kept`: how much of `dir` the last search's pattern began with, which
// the directory search need not compare again. Every search below a
// directory begins with that directory's own text, which stays as it is
// while they run.
static void walkBelow(Text<PATH_TEXT_MAX>& dir, unsigned kept)
{
    const unsigned own = dir.length;

    consoleWriteName(dir.chars, own);
    clearToLineEnd();
    consoleWrite("\r", 1);

    // A text too long to hold a pattern or a path is not searched: a cut
    // path would name some other directory.
    DirEntry entry;
    unsigned shared = kept; // of `dir`, what the last search began with
    if (textAppend(dir, "*.*", 3)) {
        hintTextKept(shared);
        int status = beginSearch(dir.chars, dir.length, ATTR_ANY, DETAIL_NAME_AND_KIND, entry);
        shared = own;
        while (status == 0) {
            dir.length = own;
            if (isSubdirectory(entry) && textAppend(dir, entry.name, entry.nameLength)
                && textAppend(dir, "\\", 1)) {
                walkBelow(dir, own);
                if (stopRequested()) {
                    dir.length = own;
                    return;
                }
            }
            dir.length = own;
            status = continueSearch(entry);
        }
    }
    dir.length = own;

    const Text<12>& pattern = searchSetup.filePattern;
    if (textAppend(dir, pattern.chars, pattern.length)) {
        hintTextKept(shared);
        int status = beginSearch(dir.chars, dir.length, ATTR_ANY, DETAIL_FULL, entry);
        dir.length = own;
        while (status == 0) {
            stampFields = decodeStamp(entry.stamp);
            matchCount++;
            writeListingLine(entry, dir.chars, own);
            if (stopRequested())
                break;
            status = continueSearch(entry);
        }
    }
    dir.length = own;
}

void walkDirectory(Text<PATH_TEXT_MAX>& dir)
{
    walkBelow(dir, 0);
}
