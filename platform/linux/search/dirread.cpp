// The reading of one directory into a packed entry list, and the list's
// growth rule.
#include "platform/linux/search/dirread.h"

#include <dirent.h>
#include <stddef.h>
#include <unistd.h>

#include <algorithm>

// The most a list keeps of its memory once its level is left, in bytes.
static const size_t KEPT_ENTRIES = 16 * 1024;

// Adds one entry. The buffer starts at what the first names need and grows
// by what it holds, at most a page at a time: a deep walk keeps one list
// per directory level, so spare room counts, and zero-filling more than
// the reading is about to use would touch memory for nothing in a large
// directory. It never shrinks while its level lives, so a level that
// serves directory after directory stops allocating soon.
void appendEntry(EntryList& list, const char* name, size_t length, unsigned char type)
{
    if ((type == DT_DIR || type == DT_UNKNOWN) && !isDotOrDotDot(name, length))
        list.holdsDirectories = true;
    std::vector<char>& bytes = list.bytes;
    size_t record = length + ENTRY_OVERHEAD;
    if (list.end + record > bytes.size())
        bytes.resize(sizeToAppend(list, length));
    char* p = bytes.data() + list.end;
    uint16_t packedLength = static_cast<uint16_t>(length);
    memcpy(p, &packedLength, 2);
    p[2] = static_cast<char>(type);
    memcpy(p + 3, name, length);
    p[3 + length] = '\0';
    list.end += record;
}

size_t sizeToAppend(const EntryList& list, size_t length)
{
    size_t record = length + ENTRY_OVERHEAD;
    if (list.end + record <= list.bytes.size())
        return list.bytes.size();
    return list.end + record + std::min<size_t>(list.end, 4096);
}

// The length of an entry's name. A name may be longer than d_name's
// declared 256 bytes (FUSE gives up to 1,024); it ends at its NUL, within
// its record.
static size_t nameLength(const dirent64* e)
{
    return strnlen(e->d_name, e->d_reclen - offsetof(dirent64, d_name));
}

// What the `n` bytes of the kernel's records in `buffer` take packed.
static size_t packedSize(const char* buffer, ssize_t n)
{
    size_t size = 0;
    for (ssize_t at = 0; at < n;) {
        const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
        size += nameLength(e) + ENTRY_OVERHEAD;
        at += e->d_reclen;
    }
    return size;
}

bool readDirectory(int fd, bool atStart, EntryList& list, bool (*grown)(size_t room))
{
    alignas(dirent64) thread_local char buffer[64 * 1024];
    list.end = 0;
    list.holdsDirectories = false;
    if (!atStart)
        lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0)
            return true; // the end, or a failure that ends the reading
        // Counted, the room for a batch is asked for before it is added,
        // the old list's included, which is held while it is copied: what
        // its entries take packed, and the growth rule's spare room beyond
        // (as much as the list holds, up to a page). No more than that: a
        // small directory's list may become a level's for as long as the
        // walk is below it, thousands of levels down a chain.
        size_t batch = grown ? list.end + packedSize(buffer, n) : 0;
        size_t need = batch + std::min<size_t>(batch, 4096);
        if (grown && need > list.bytes.capacity()) {
            size_t old = list.bytes.capacity();
            size_t room = std::max(need, 2 * old);
            if (!grown(room + old))
                return false;
            list.bytes.reserve(room);
        }
        for (ssize_t at = 0; at < n;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(buffer + at);
            appendEntry(list, e->d_name, nameLength(e), e->d_type);
            at += e->d_reclen;
        }
    }
}

void giveBackEntries(EntryList& list)
{
    if (list.bytes.capacity() > KEPT_ENTRIES) {
        std::vector<char>().swap(list.bytes);
        list.end = 0;
    }
}
