// The reading of one directory: every entry the host reports for it, read
// from its start into a packed list of names and kinds.
//
//   EntryList        the packed entries, in the host's order
//   PackedEntry      one of them, as the search steps through the list
//   readDirectory    one directory read through getdents64 into a list
//   nextEntry        the entry at a place in the list, and the place after it
//   appendEntry      one entry added at the list's end
//   sizeToAppend     the size the list grows to for one more entry
//   setEntryType     the kind of an entry, once found out
//   giveBackEntries  a large list's memory returned once its level is left
//
// A reading needs nothing but its descriptor and its list (its buffer for
// the kernel is the calling thread's own), so it may run on any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>

#include <vector>

// Packed one after the other as length (2 bytes, for names longer than
// 255 bytes), kind (the dirent type), name and NUL.
struct EntryList {
    std::vector<char> bytes;       // what lies past `end` is spare room
    size_t end = 0;                // bytes in use
    bool holdsDirectories = false; // an entry (not . or ..) the walk may enter
};

struct PackedEntry {
    const char* name; // NUL-terminated
    size_t length;
    unsigned char type;
};

// A directory this size (bytes, as the host reports it) holds a few
// thousand entries and takes a millisecond or more to read.
constexpr off_t LARGE_DIRECTORY = 64 * 1024;

// A packed entry's bytes besides its name: length (2), kind and NUL.
constexpr size_t ENTRY_OVERHEAD = 4;

// Replaces what `list` holds with the entries of the open directory `fd`,
// from its start; `atStart` says the descriptor was just opened and not
// read, which spares a seek. A failure ends the reading: what came before
// it stays. `grown`, when given, is asked before the list grows for the
// room it will take, the old list's included while that is copied; when it
// says no, the reading stops there, before the batch that needed the room,
// and the result is false.
bool readDirectory(int fd, bool atStart, EntryList& list, bool (*grown)(size_t room) = nullptr);

// The entries . and .., which every directory holds.
inline bool isDotOrDotDot(const char* name, size_t length)
{
    return name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'));
}

// The entry at `at`, which is below `list.end`; returns where the next starts.
inline size_t nextEntry(const EntryList& list, size_t at, PackedEntry& entry)
{
    uint16_t length;
    memcpy(&length, &list.bytes[at], 2);
    entry.length = length;
    entry.type = static_cast<unsigned char>(list.bytes[at + 2]);
    entry.name = &list.bytes[at + 3];
    return at + length + ENTRY_OVERHEAD;
}

// Adds one entry at the end of `list`.
void appendEntry(EntryList& list, const char* name, size_t length, unsigned char type);

// The size appendEntry gives the list's bytes to add an entry of `length`:
// its size as it is when the entry fits. Room reserved up to it beforehand
// is all the list takes.
size_t sizeToAppend(const EntryList& list, size_t length);

// Sets the kind of the entry at `at`, which the host left unknown.
inline void setEntryType(EntryList& list, size_t at, unsigned char type)
{
    list.bytes[at + 2] = static_cast<char>(type);
}

// Frees the memory of a list that takes much room. Small lists are kept, to
// serve the next directory read into them without an allocation.
void giveBackEntries(EntryList& list);
