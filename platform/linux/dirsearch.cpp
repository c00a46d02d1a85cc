// The directory search on the host tree: DOS paths resolved one component
// at a time relative to the directories already open, each directory read
// once up front, and entries matched by their 8.3 keys.
//
// The walk's searches nest one per directory level, and a search stays in
// progress while everything below it is walked. So each level keeps what
// its directory reported (names and kinds, read up front) rather than an
// open stream, and only a few levels keep a descriptor: a level whose
// descriptor was given up gets it back from its child's "..", checked by
// device and inode, or from the nearest open ancestor.
#include "platform/dirsearch.h"

#include "platform/linux/ending.h"
#include "platform/linux/match83.h"
#include "platform/linux/memory.h"
#include "platform/linux/stamp.h"

#include <dirent.h>
#include <stddef.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

struct Level {
    size_t textEnd;          // where this level's text ends in stackText
    std::string hostName;    // the component as opened on the host
    dev_t dev;
    ino_t ino;
    int fd;                  // -1 while given up to spare descriptors
    bool fdAtStart;          // `fd` was opened and not read yet
    bool walked;             // entered by the walk: no links, no loops
    bool read;               // `entries` holds what the directory reported
    bool mtimeKnown;         // `mtime` was taken when the level was opened
    timespec mtime;          // the directory's change time, taken before reading
    off_t size;              // the directory's size in bytes, as last seen
    std::vector<char> entries; // packed: length (2 bytes), type, name, NUL
    size_t entriesEnd = 0;   // bytes of `entries` in use; the rest is spare
    bool holdsDirectories;   // `entries` names a directory the walk may enter
    uint64_t searchAtRead;   // `searches` when `entries` was read or checked
    uint32_t generation;     // tells a live search from one of a level gone
};

static std::vector<Level> levels; // [0] is the root or the current directory
static size_t depth;              // levels in use
static bool baseIsRoot;
static std::string stackText;     // the DOS text of the deepest level
static uint32_t generations;
static int openCount;
static uint64_t searches;         // beginSearch calls so far
// A directory this size (bytes, as the host reports it) holds a few
// thousand entries and takes a millisecond or more to read.
static const off_t LARGE_DIRECTORY = 64 * 1024;
// The most a level left behind keeps of its names' buffer, in bytes.
static const size_t KEPT_ENTRIES = 16 * 1024;
// A packed entry's bytes besides its name: length (2), type and NUL.
static const size_t ENTRY_OVERHEAD = 4;

// Descriptors the levels may hold at once: a few, and fewer still when the
// process may open only a few.
static int maxOpen()
{
    static int most = [] {
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 16;
        long room = (static_cast<long>(limit.rlim_cur) - 8) / 2;
        return static_cast<int>(room < 2 ? 2 : room > 16 ? 16 : room);
    }();
    return most;
}

static void closeLevel(Level& level)
{
    if (level.fd >= 0) {
        close(level.fd);
        level.fd = -1;
        openCount--;
    }
}

// The entries . and .., which every directory holds.
static bool isDotOrDotDot(const char* name, size_t length)
{
    return name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'));
}

static bool sameFile(const Level& level, const struct stat& st)
{
    return level.dev == st.st_dev && level.ino == st.st_ino;
}

// Opens `name` below `dirFd` as a directory, keeping off descriptors 0 to 2.
static int openDirectory(int dirFd, const char* name, bool followLinks)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    int fd = openat(dirFd, name, flags);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        // Out of descriptors: give up all that the levels can spare, once.
        for (size_t i = 1; i + 1 < depth; i++)
            if (levels[i].fd != dirFd)
                closeLevel(levels[i]);
        fd = openat(dirFd, name, flags);
    }
    return keepOffStandard(fd);
}

// Gives a level its descriptor back by opening it again from the nearest
// ancestor that holds one; the result must be the same directory.
static bool reopenLevel(size_t k)
{
    size_t j = k;
    while (levels[j].fd < 0)
        j--;
    int fd = levels[j].fd;
    for (size_t i = j + 1; i <= k; i++) {
        int next = openDirectory(fd, levels[i].hostName.c_str(), !levels[i].walked);
        if (fd != levels[j].fd)
            close(fd);
        if (next < 0)
            return false;
        fd = next;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !sameFile(levels[k], st)) {
        close(fd);
        return false;
    }
    levels[k].fd = fd;
    levels[k].fdAtStart = true;
    openCount++;
    return true;
}

static bool ensureOpen(size_t k)
{
    return levels[k].fd >= 0 || reopenLevel(k);
}

// Gives back the names of a level the walk has left, when they take much
// room: otherwise each depth would keep the largest directory ever met
// there, and memory would grow with the sum of those rather than with the
// directories on one path. Small buffers stay, to serve the next directory
// at that depth without an allocation.
static void releaseEntries(Level& level)
{
    if (level.entries.capacity() > KEPT_ENTRIES) {
        std::vector<char>().swap(level.entries);
        level.entriesEnd = 0;
        level.read = false;
    }
}

// Drops the levels below `k`. When `k` gave up its descriptor, its child's
// ".." gets it back at the cost of one open.
static void popTo(size_t k)
{
    while (depth > k + 1) {
        Level& child = levels[depth - 1];
        Level& parent = levels[depth - 2];
        if (parent.fd < 0 && child.fd >= 0) {
            int fd = openDirectory(child.fd, "..", false);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && sameFile(parent, st)) {
                parent.fd = fd;
                parent.fdAtStart = true;
                openCount++;
            } else if (fd >= 0) {
                close(fd);
            }
        }
        closeLevel(child);
        releaseEntries(child);
        depth--;
    }
    stackText.resize(levels[depth - 1].textEnd);
}

// Keeps the count of descriptors small by giving up the shallowest ones;
// the base and the deepest levels stay open.
static void spareDescriptors()
{
    for (size_t i = 1; openCount > maxOpen() && i + 2 < depth; i++)
        closeLevel(levels[i]);
}

// Makes `level` the directory just opened as `fd`, with its status `st`.
static void openLevel(Level& level, int fd, const struct stat& st, bool walked)
{
    level.dev = st.st_dev;
    level.ino = st.st_ino;
    level.fd = fd;
    level.fdAtStart = true;
    level.walked = walked;
    level.read = false;
    // The time of the open's own status serves the first reading: taken
    // before it, so a change in between only makes the next check read again.
    level.mtimeKnown = true;
    level.mtime = st.st_mtim;
    level.size = st.st_size;
    level.generation = ++generations;
    openCount++;
}

static bool startBase(bool root)
{
    while (depth > 0) {
        closeLevel(levels[--depth]);
        releaseEntries(levels[depth]);
    }
    if (levels.empty())
        levels.emplace_back();
    Level& base = levels[0];
    base.fd = keepOffStandard(open(root ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (base.fd < 0 || fstat(base.fd, &st) != 0) {
        if (base.fd >= 0)
            close(base.fd);
        base.fd = -1;
        return false;
    }
    openLevel(base, base.fd, st, false);
    baseIsRoot = root;
    depth = 1;
    return true;
}

struct RawEntry {            // the kernel's record of one directory entry
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Calls `take(name, length, type)` for every entry of the open directory,
// from its start, in the host's order. A descriptor just opened is at its
// start already, which spares a call per directory.
template <typename Take>
static void readEntries(int fd, bool atStart, Take take)
{
    static char buffer[64 * 1024];
    if (!atStart)
        lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0)
            return; // the end, or a failure that ends the reading
        for (ssize_t at = 0; at < n;) {
            const RawEntry* e = reinterpret_cast<const RawEntry*>(buffer + at);
            // The name ends at its NUL, within its own record.
            size_t room = e->d_reclen - offsetof(RawEntry, d_name);
            take(e->d_name, strnlen(e->d_name, room), e->d_type);
            at += e->d_reclen;
        }
    }
}

// The first entry whose name equals `name` ignoring ASCII case.
static bool findIgnoringCase(int dirFd, const std::string& name, std::string& found)
{
    int fd = openDirectory(dirFd, ".", true);
    if (fd < 0)
        return false;
    bool seen = false;
    readEntries(fd, true, [&](const char* entry, size_t length, unsigned char) {
        if (seen || length != name.size())
            return;
        for (size_t i = 0; i < length; i++) {
            char a = entry[i], b = name[i];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
            if (a != b)
                return;
        }
        found.assign(entry, length);
        seen = true;
    });
    close(fd);
    return seen;
}

// Adds the level for `name` below the deepest one. The walk's own steps
// (below a directory already searched) follow no link and refuse a
// directory that is already one of the levels; the steps the user typed
// follow links and fall back to a match ignoring case.
static int pushLevel(const char* name, size_t length, size_t textEnd)
{
    size_t parentIndex = depth - 1;
    if (!ensureOpen(parentIndex))
        return SEARCH_PATH_NOT_FOUND;
    // The new level's slot holds the name, so that no text is allocated
    // per directory once the levels have grown to the walk's depth.
    if (levels.size() == depth)
        levels.emplace_back();
    Level& parent = levels[parentIndex];
    Level& level = levels[depth];
    bool walked = parent.read;
    level.hostName.assign(name, length);
    int fd = openDirectory(parent.fd, level.hostName.c_str(), !walked);
    if (fd < 0 && errno == ENOENT && !walked) {
        std::string typed = level.hostName;
        if (findIgnoringCase(parent.fd, typed, level.hostName))
            fd = openDirectory(parent.fd, level.hostName.c_str(), true);
    }
    if (fd < 0)
        return errno == EACCES ? SEARCH_ACCESS_DENIED : SEARCH_PATH_NOT_FOUND;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return SEARCH_PATH_NOT_FOUND;
    }
    if (walked) {
        // Only the directories being walked count: those the user typed on
        // the way to the start may well be met again below it.
        for (size_t i = 0; i < depth; i++) {
            if ((levels[i].walked || levels[i].read) && sameFile(levels[i], st)) {
                close(fd);
                return SEARCH_PATH_NOT_FOUND;
            }
        }
    }
    depth++;
    level.textEnd = textEnd;
    openLevel(level, fd, st, walked);
    spareDescriptors();
    return SEARCH_FOUND;
}

static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Brings the levels to the directory part of `pattern` (its first `dirEnd`
// characters), reusing the levels that the text shares with the last one.
static int reachDirectory(const char* pattern, size_t baseEnd, bool root, size_t dirEnd)
{
    if (depth == 0 || root != baseIsRoot || levels[0].textEnd != baseEnd
        || stackText.compare(0, baseEnd, pattern, baseEnd) != 0) {
        if (!startBase(root))
            return SEARCH_PATH_NOT_FOUND;
        levels[0].textEnd = baseEnd;
        stackText.assign(pattern, baseEnd);
    }
    // The walk's own searches either stay at the deepest level or go one
    // below it, so the whole of the last text is usually shared: one memcmp
    // settles it before the byte-by-byte search for where they part.
    size_t common = 0, limit = stackText.size() < dirEnd ? stackText.size() : dirEnd;
    if (limit == stackText.size() && memcmp(stackText.data(), pattern, limit) == 0)
        common = limit;
    while (common < limit && stackText[common] == pattern[common])
        common++;
    size_t keep = depth - 1;
    while (keep > 0 && levels[keep].textEnd > common)
        keep--;
    popTo(keep);

    // Empty components (doubled separators) name no level; their text goes
    // with the component after them.
    size_t at = levels[depth - 1].textEnd;
    while (at < dirEnd) {
        size_t end = at;
        while (!isSeparator(pattern[end]))
            end++;
        if (end > at) {
            size_t from = levels[depth - 1].textEnd;
            int status = pushLevel(pattern + at, end - at, end + 1);
            if (status != 0)
                return status;
            stackText.append(pattern + from, end + 1 - from);
        }
        at = end + 1;
    }
    return SEARCH_FOUND;
}

static bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the deepest level's directory, unless what it reported before still
// stands: the directory has not changed since.
static void readLevel(Level& level)
{
    // A directory with no subdirectory, searched again by the very next
    // search (its listing pass right after its subdirectory pass), had
    // nothing entered, written or tested in between: its reading is as
    // fresh as a new one would be, and needs no check.
    if (level.read && !level.holdsDirectories && level.searchAtRead + 1 == searches) {
        level.searchAtRead = searches;
        return;
    }
    level.searchAtRead = searches;
    timespec mtime;
    if (!level.read && level.mtimeKnown) {
        mtime = level.mtime;
    } else {
        struct stat st;
        if (fstat(level.fd, &st) != 0) {
            st.st_mtim = {};
            st.st_size = 0;
        }
        mtime = st.st_mtim;
        level.size = st.st_size;
    }
    level.mtimeKnown = false;
    if (level.read && sameTime(mtime, level.mtime))
        return;
    level.mtime = mtime;
    level.read = true;
    // Reading thousands of entries takes a while: the status line the
    // console may still hold goes out first, so that it shows while it is
    // true.
    if (level.size >= LARGE_DIRECTORY)
        passOnConsole();
    // Packed as length, type, name and NUL; the length takes two bytes, as
    // names may be longer than 255 bytes (FUSE gives up to 1,024, and a
    // record's own length bounds them). The buffer only grows, so a
    // level that serves directory after directory stops allocating soon.
    // It starts at what the first names need and grows by what it holds, at
    // most a page at a time: a deep walk keeps one level per directory, so
    // spare room counts, and zero-filling more than the reading is about to
    // use would touch memory for nothing in a large directory.
    std::vector<char>& entries = level.entries;
    size_t end = 0;
    bool directories = false;
    readEntries(level.fd, level.fdAtStart, [&](const char* name, size_t length, unsigned char type) {
        if ((type == DT_DIR || type == DT_UNKNOWN) && !isDotOrDotDot(name, length))
            directories = true;
        size_t record = length + ENTRY_OVERHEAD;
        if (end + record > entries.size())
            entries.resize(end + record + std::min<size_t>(end, 4096));
        char* p = entries.data() + end;
        uint16_t packedLength = static_cast<uint16_t>(length);
        memcpy(p, &packedLength, 2);
        p[2] = static_cast<char>(type);
        memcpy(p + 3, name, length);
        p[3 + length] = '\0';
        end += record;
    });
    level.entriesEnd = end;
    level.holdsDirectories = directories;
    level.fdAtStart = false;
}

static uint8_t attributesOfMode(mode_t mode, const char* name, size_t length)
{
    uint8_t attributes = 0;
    if (S_ISDIR(mode))
        attributes |= ATTR_DIRECTORY;
    else
        attributes |= ATTR_ARCHIVE;
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode))
        attributes |= ATTR_SYSTEM;
    if (!(mode & S_IWUSR))
        attributes |= ATTR_READ_ONLY;
    if (name[0] == '.' && !isDotOrDotDot(name, length))
        attributes |= ATTR_HIDDEN;
    return attributes;
}

static mode_t modeOfType(unsigned char type)
{
    switch (type) {
    case DT_DIR: return S_IFDIR | S_IWUSR;
    case DT_CHR: return S_IFCHR | S_IWUSR;
    case DT_BLK: return S_IFBLK | S_IWUSR;
    case DT_FIFO: return S_IFIFO | S_IWUSR;
    case DT_SOCK: return S_IFSOCK | S_IWUSR;
    case DT_LNK: return S_IFLNK | S_IWUSR;
    default: return S_IFREG | S_IWUSR;
    }
}

// Moves the search to its next entry that matches; 0 when one was found.
static int nextMatch(DirEntry& entry)
{
    Level& level = levels[entry.search.level];
    const std::vector<char>& entries = level.entries;
    size_t at = entry.search.cursor;
    // "*.*" takes every name, which the subdirectory pass asks for in every
    // directory: no need to build the name's key.
    bool takesAll = memcmp(entry.search.key, "???????????", 11) == 0;
    while (at < level.entriesEnd) {
        uint16_t length;
        memcpy(&length, &entries[at], 2);
        unsigned char type = static_cast<unsigned char>(entries[at + 2]);
        const char* name = &entries[at + 3];
        at += length + ENTRY_OVERHEAD;
        if (!takesAll && !matchesKey(entry.search.key, name, length))
            continue;

        struct stat st;
        bool full = entry.search.detail == DETAIL_FULL;
        if (full || type == DT_UNKNOWN) {
            // An entry that is gone before its record can be read is not
            // reported; nor is one whose record cannot be read at all.
            if (!ensureOpen(entry.search.level)
                || fstatat(level.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
        } else {
            st.st_mode = modeOfType(type);
        }
        uint8_t attributes = attributesOfMode(st.st_mode, name, length);
        if (!full)
            attributes &= static_cast<uint8_t>(~ATTR_READ_ONLY);
        // As on DOS, hidden, system and directory entries only when asked for.
        if (attributes & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~entry.search.mask)
            continue;
        entry.name = name;
        entry.nameLength = static_cast<unsigned>(length);
        entry.attributes = attributes;
        entry.size = full ? static_cast<uint64_t>(st.st_size) : 0;
        entry.stamp = full ? stampOfTime(st.st_mtim.tv_sec) : 0;
        entry.search.cursor = static_cast<uint32_t>(at);
        return SEARCH_FOUND;
    }
    entry.search.cursor = static_cast<uint32_t>(at);
    return SEARCH_NO_MORE_FILES;
}

int beginSearch(const char* pattern, unsigned length, uint8_t mask,
                SearchDetail detail, DirEntry& entry)
{
    // Each level of the walk begins its searches one frame below the last.
    if (stackRunningLow())
        endForMemory();
    searches++;
    // The drive is dropped: every drive letter names the one host tree.
    size_t at = 0;
    if (length >= 2 && pattern[1] == ':'
        && ((pattern[0] >= 'A' && pattern[0] <= 'Z') || (pattern[0] >= 'a' && pattern[0] <= 'z')))
        at = 2;
    bool root = at < length && isSeparator(pattern[at]);
    size_t baseEnd = at + (root ? 1 : 0);
    size_t dirEnd = length;
    while (dirEnd > baseEnd && !isSeparator(pattern[dirEnd - 1]))
        dirEnd--;

    int status = reachDirectory(pattern, baseEnd, root, dirEnd);
    if (status != 0)
        return status;
    size_t k = depth - 1;
    if (!ensureOpen(k))
        return SEARCH_PATH_NOT_FOUND;
    readLevel(levels[k]);

    makePatternKey(pattern + dirEnd, length - dirEnd, entry.search.key);
    entry.search.level = static_cast<uint32_t>(k);
    entry.search.generation = levels[k].generation;
    entry.search.cursor = 0;
    entry.search.mask = mask;
    entry.search.detail = detail;
    status = nextMatch(entry);
    return status == SEARCH_FOUND ? SEARCH_FOUND : SEARCH_FILE_NOT_FOUND;
}

int continueSearch(DirEntry& entry)
{
    size_t k = entry.search.level;
    if (k >= depth || levels[k].generation != entry.search.generation)
        return SEARCH_NO_MORE_FILES;
    // The levels below belong to searches that have ended.
    popTo(k);
    return nextMatch(entry);
}
