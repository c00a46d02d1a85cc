// The directory search proper: the find-first / find-next interface on the
// host tree, over the levels (levels.h) and their readings (dirread.h).
//
//   freshness   a level's reading reused while its directory is unchanged
//   read-ahead  a worker's reading (readahead.h) taken as the walk's own
//               while its name still leads to the directory read, unchanged
//               (on a remote mount, for a second after its open unchecked);
//               its records while young
//   DOS paths   a drive dropped, components resolved one at a time below
//               the levels already open, a typed one falling back to a
//               match that ignores case
//   the record  attributes, size and stamp of each entry, in the DOS form
//   matching    entries taken by their 8.3 keys, the mask and the detail;
//               beginSearch and continueSearch
#include "platform/dirsearch.h"

#include "platform/linux/search/dirread.h"
#include "platform/linux/search/levels.h"
#include "platform/linux/search/longread.h"
#include "platform/common/match83.h"
#include "platform/linux/run/memory.h"
#include "platform/linux/search/readahead.h"
#include "platform/common/stamp.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

static bool baseIsRoot;
static std::string stackText; // the DOS text of the deepest level
static uint64_t searches;     // beginSearch calls so far
// Characters of the next pattern that the last one had (hintTextKept);
// while any level stands, stackText is a prefix of the last pattern, so
// they need no compare there.
static size_t textKept;

// ---- freshness
//
// Each folder is listed as one thread could list it. A reading holds its
// folder as it was over a span of time: from a step of the clock after the
// folder's last change, as its status showed it, until a later look finds
// that same change time (reading.h, settledFrom); a reading whose folder
// changed while it was made holds nothing but its own span, up to its end.
// The walk uses the readings in its own order, and gives each a moment
// within its span, never earlier than the moment of the one before
// (`listedAsOf`): one thread reading the folders at those moments, in that
// order, would give this listing. So no file that exists for the whole run
// is missed: moved from a folder X to a folder Y later in the walk's
// order, it is in Y from the move on and in X up to it, and Y's moment is
// not before X's, so one of the two lists it. Hence:
// - a worker's reading stands without another look while the worker's own
//   look after it (Reading::standsUntil) is not before `listedAsOf`, nor
//   older than a moment (earliestLook), so that the folder is listed as it
//   is when the walk comes to it; else the walk looks at its name now, as
//   the worker did;
// - a reading of the walk's own is looked at once it is read
//   (noteOwnReading): unchanged, it stands from its folder's last change,
//   else `listedAsOf` moves to its end, as it does without a look (on
//   another file system than the start's, where a look may be a round trip
//   to a server);
// - the listing pass of a folder with subdirectories uses its reading as
//   it is while the reading held until then (Level::heldUntil);
//   else it checks it again (readLevel): unchanged, it held until then.
// The moments are CLOCK_MONOTONIC, which every thread reads alike; change
// times are CLOCK_REALTIME, brought to it at the status that showed them.

// The moment of the listing so far (CLOCK_MONOTONIC, ns), while workers
// read ahead.
static int64_t listedAsOf;

// The earliest moment a look may have been made for the walk to take its
// reading as it is now: not before the moment of the listing so far, nor
// more than a short while ago (LOOK_YOUNG_NS).
static int64_t earliestLook()
{
    int64_t young = monotonicNow() - LOOK_YOUNG_NS;
    return young > listedAsOf ? young : listedAsOf;
}

// A reading of the walk's own of `level`, begun at `began`
// (CLOCK_REALTIME), now done: the moment of the listing moves to where it
// stands (above).
static void noteOwnReading(Level& level, const timespec& began)
{
    timespec atReal = realtimeNow(); // first, as in readBelow
    int64_t at = monotonicNow();
    int64_t from = at;
    level.heldUntil = 0;
    struct stat st;
    if (looksAreCheap(level.dev) && fstat(level.fd, &st) == 0
        && nsOf(began) - nsOf(st.st_ctim) > TIME_STEP_NS) {
        from = settledFrom(at, atReal, st.st_ctim);
        level.heldUntil = at;
    }
    if (from > listedAsOf)
        listedAsOf = from;
}

// A level just opened: the time of the open's own status serves its first
// reading. Taken before it, a change in between only makes the next check
// read again.
static void startFreshness(Level& level, const struct stat& st)
{
    level.read = false;
    level.heldUntil = 0;
    level.mtimeKnown = true;
    level.mtime = st.st_mtim;
    level.size = st.st_size;
}

static bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

static bool takeReopenedStatus(size_t k, timespec& mtime, off_t& size);

// Reads the deepest level (`k`)'s directory, unless what it reported before
// still stands: the directory has not changed since. False when it cannot
// be opened.
static bool readLevel(size_t k)
{
    Level& level = levels[k];
    if (level.parkedFresh) {
        // Taken from the read-ahead just now, and checked then.
        level.parkedFresh = false;
        level.mtimeKnown = false;
        level.searchAtRead = searches;
        return true;
    }
    // A directory with no subdirectory, searched again by the very next
    // search (its listing pass right after its subdirectory pass), had
    // nothing entered, written or tested in between: its reading is as
    // fresh as a new one would be, and needs no check.
    if (level.read && !level.entries.holdsDirectories && level.searchAtRead + 1 == searches) {
        level.searchAtRead = searches;
        return true;
    }
    // On a remote mount, a worker's reading stands for a while as the
    // walk's own would.
    if (level.read && level.youngUntil != 0 && monotonicNow() <= level.youngUntil) {
        level.searchAtRead = searches;
        return true;
    }
    level.youngUntil = 0;
    // While workers read ahead, a reading that held until the moment of the
    // listing so far stands for that moment (freshness, above).
    if (level.read && level.heldUntil != 0 && level.heldUntil >= earliestLook()) {
        level.searchAtRead = searches;
        return true;
    }
    // The way back up from its child may have checked it already: unchanged,
    // it needs no descriptor.
    timespec mtime;
    bool checked = level.read && takeReopenedStatus(k, mtime, level.size);
    if (checked && sameTime(mtime, level.mtime)) {
        level.searchAtRead = searches;
        level.mtimeKnown = false;
        return true;
    }
    if (!ensureOpen(k))
        return false;
    level.searchAtRead = searches;
    if (!checked && !level.read && level.mtimeKnown) {
        mtime = level.mtime;
    } else if (!checked) {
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
        return true;
    level.mtime = mtime;
    bool first = !level.read;
    level.read = true;
    level.recordsFresh = false;
    // Reading thousands of entries takes a while: the status line the
    // console may still hold goes out first, so that it shows while it is
    // true.
    if (level.size >= LARGE_DIRECTORY)
        beforeLongRead();
    bool sample = sampleOwnReading();
    DeviceSample before = sample ? deviceSample() : DeviceSample();
    bool ahead = readAheadOn();
    timespec began = {};
    if (ahead)
        began = realtimeNow();
    readDirectory(level.fd, level.fdAtStart, level.entries);
    if (sample && sleptOrRead(before))
        ownReadingWaited();
    if (ahead)
        noteOwnReading(level, began);
    level.fdAtStart = false;
    // Its subdirectories are what the walk enters next.
    if (first && !level.fdShared && ahead)
        level.node = planBelow(level.node, level.fd, level.dev, level.entries, level.fdShared);
    return true;
}

// ---- read-ahead

// Takes a worker's reading of subdirectory `name` of the deepest level,
// when there is one and it is still what the directory holds. Returns
// false when the walk opens and reads it itself, with `own` set to the
// node that stands for it then (or null).
static bool takeParked(Level& parent, Level& level, size_t textEnd, int& status, Node*& own)
{
    Reading reading;
    Node* node;
    if (!takeReading(parent.node, level.hostName.data(), level.hostName.size(), reading, node,
                     beforeLongRead)) {
        own = node;
        return false;
    }
    // The worker opened it as the walk opens it, by its name without
    // following a link, below this very parent. It is used only if that
    // name led to the same directory, unchanged since the reading began,
    // at its moment (freshness, above): a file moved in or out meanwhile,
    // or a folder moved away and another put in its place, is the walk's to
    // read. On the start's network or FUSE mount, where each look is a
    // round trip, a young reading stands for the walk's own open unchecked.
    struct stat st;
    bool young = checksAreRoundTrips(reading.dev)
        && monotonicNow() - reading.openedAt <= NAME_YOUNG_NS;
    bool confirmed = reading.standsUntil != 0 && reading.standsUntil >= earliestLook();
    int64_t heldUntil = confirmed ? reading.standsUntil : monotonicNow();
    if (young || confirmed) {
        memset(&st, 0, sizeof st);
        st.st_mode = S_IFDIR;
        st.st_dev = reading.dev;
        st.st_ino = reading.ino;
        st.st_mtim = reading.mtime;
        st.st_size = reading.size;
    } else if (fstatat(parent.fd, level.hostName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
               || !unchangedSince(reading, st)) {
        giveBackReading(reading);
        own = renewNode(node);
        return false;
    }
    if (isBeingWalked(st)) {
        giveBackReading(reading);
        releaseDescriptor(node);
        leaveNode(node);
        status = SEARCH_PATH_NOT_FOUND;
        own = nullptr;
        return true;
    }
    int64_t from = settledFrom(reading.statusAt, reading.readAt, reading.ctime);
    if (!young && from > listedAsOf)
        listedAsOf = from;
    addLevel(reading.fd, st, true, textEnd);
    level.fdShared = true;
    level.fdAtStart = false;
    level.node = node;
    level.entries.bytes.swap(reading.entries.bytes);
    level.entries.end = reading.entries.end;
    level.entries.holdsDirectories = reading.entries.holdsDirectories;
    level.read = true;
    level.mtimeKnown = false;
    level.mtime = st.st_mtim;
    level.size = st.st_size;
    level.parkedFresh = true;
    level.youngUntil = young ? reading.openedAt + NAME_YOUNG_NS : 0;
    level.heldUntil = young ? 0 : heldUntil;
    level.recordsFresh = reading.hasRecords;
    if (reading.hasRecords) {
        level.records.swap(reading.records);
        memcpy(level.recordKey, reading.key, KEY_LENGTH);
        level.recordsAt = reading.recordsAt;
    }
    // What the level held before goes round again.
    giveBackReading(reading);
    status = SEARCH_FOUND;
    own = nullptr;
    return true;
}

// ---- DOS paths

// The first entry whose name equals `name` ignoring ASCII case.
static bool findIgnoringCase(int dirFd, const std::string& name, std::string& found)
{
    int fd = openDirectory(dirFd, ".", true);
    if (fd < 0)
        return false;
    EntryList list;
    readDirectory(fd, true, list);
    close(fd);
    for (size_t at = 0; at < list.end;) {
        PackedEntry entry;
        at = nextEntry(list, at, entry);
        if (entry.length != name.size())
            continue;
        size_t i = 0;
        for (; i < entry.length; i++) {
            char a = entry.name[i], b = name[i];
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 32);
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 32);
            if (a != b)
                break;
        }
        if (i == entry.length) {
            found.assign(entry.name, entry.length);
            return true;
        }
    }
    return false;
}

static int openOwn(Level& parent, Level& level, bool walked, size_t textEnd);

// Levels this deep or deeper give up their nodes early.
static const size_t FINISH_FROM_DEPTH = 128;

// A level above the deepest whose node is to go: its node freed if nothing
// holds it any more but the level, which then owns its descriptor.
static bool finishLevelNode(Level& level)
{
    if (!level.node || !finishNode(level.node, level.fdShared))
        return false;
    level.node = nullptr;
    level.fdShared = false;
    return true;
}

// Levels whose node is still to go, by place and generation, oldest first
// from `unfinishedHead` (the walk's; a vector, which allocates nothing until
// used).
struct Unfinished {
    size_t k;
    uint32_t generation;
};
static std::vector<Unfinished> unfinished;
static size_t unfinishedHead;

static bool takeUnfinished(Unfinished& u)
{
    if (unfinishedHead == unfinished.size())
        return false;
    u = unfinished[unfinishedHead++];
    if (unfinishedHead == unfinished.size()) {
        unfinished.clear();
        unfinishedHead = 0;
    } else if (unfinishedHead >= 1024 && unfinishedHead * 2 >= unfinished.size()) {
        unfinished.erase(unfinished.begin(), unfinished.begin() + unfinishedHead);
        unfinishedHead = 0;
    }
    return true;
}

// The walk has entered a subdirectory of `parent`, level `k`: once it was
// the last one, the read-ahead's node of `parent` goes, and its descriptor,
// if the node's, is the level's own. Only deep in a tree, where the nodes of
// the levels above would add up (a chain of 40,000 levels kept 40,000):
// higher up they are few, and the workers close their descriptors, which
// the walk would close itself once they are the levels' own (15,000 closes
// on the medium tree, 1.3 x its time).
static void finishParentNode(Level& parent, size_t k)
{
    if (k < FINISH_FROM_DEPTH)
        return;
    // Levels whose node could not go yet (a request of its own or below it
    // was still in flight, as on a busy machine) are tried again, a few at
    // each level the walk enters, the oldest first: left alone, a chain of
    // 40,000 levels kept tens of thousands of nodes.
    Unfinished u;
    for (int tries = 0; tries < 4 && takeUnfinished(u); tries++) {
        // Gone, or the walk is back in it: its node goes with the level.
        if (u.k + 1 >= depth || levels[u.k].generation != u.generation)
            continue;
        if (!finishLevelNode(levels[u.k]))
            unfinished.push_back(u);
    }
    if (parent.node && !finishLevelNode(parent))
        unfinished.push_back({k, parent.generation});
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
    Level& level = nextLevel();
    Level& parent = levels[parentIndex];
    bool walked = parent.read;
    level.hostName.assign(name, length);
    level.node = nullptr;
    level.parkedFresh = false;
    level.youngUntil = 0;
    level.recordsFresh = false;
    Node* own = nullptr;
    if (walked && parent.node) {
        int status;
        if (takeParked(parent, level, textEnd, status, own)) {
            if (status == SEARCH_FOUND)
                finishParentNode(levels[parentIndex], parentIndex);
            return status;
        }
    }
    level.recordsFresh = false;
    int status = openOwn(parent, level, walked, textEnd);
    if (status == SEARCH_FOUND)
        level.node = own;
    else if (own)
        leaveNode(own);
    if (status == SEARCH_FOUND)
        finishParentNode(parent, parentIndex);
    return status;
}

// Opens subdirectory `name` of `parent` that the walk found. Where another
// file system is mounted, its server may keep the open waiting: the status
// line of the directory being entered is shown first.
static int openWalked(Level& parent, const char* name)
{
    int fd = openOnSameMount(parent.fd, parent.dev, name);
    if (fd >= 0 || (errno != EXDEV && errno != EMFILE && errno != ENFILE))
        return fd;
    if (errno == EXDEV)
        beforeLongRead();
    return openDirectory(parent.fd, name, false);
}

// Opens the level for the directory named in `level` below `parent`.
static int openOwn(Level& parent, Level& level, bool walked, size_t textEnd)
{
    // On a cold tree it is the open that waits most often, for the
    // directory's inode: watched as the reading is.
    bool sample = walked && sampleOwnReading();
    DeviceSample before = sample ? deviceSample() : DeviceSample();
    int fd = walked ? openWalked(parent, level.hostName.c_str())
                    : openDirectory(parent.fd, level.hostName.c_str(), true);
    if (sample && sleptOrRead(before))
        ownReadingWaited();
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
    if (walked && isBeingWalked(st)) {
        close(fd);
        return SEARCH_PATH_NOT_FOUND;
    }
    addLevel(fd, st, walked, textEnd);
    startFreshness(level, st);
    return SEARCH_FOUND;
}

// The search whose freshness check may take the status of the level last
// reopened (levels.h): the very next one, or the one under way when the
// reopening was part of it.
static uint64_t reopenedFor;

// Drops the levels below `k` and their text. `nextSearch` is the search
// that comes next on level `k` with nothing in between: the one under way,
// or the next one when the search of `k` continues.
static void leaveTo(size_t k, uint64_t nextSearch)
{
    uint64_t before = reopened.count;
    leaveLevelsBelow(k);
    if (reopened.count != before)
        reopenedFor = nextSearch;
    stackText.resize(levels[depth - 1].textEnd);
}

// The status of level `k` taken as its child's ".." gave its descriptor
// back, when this search is the one that may use it: no other search since,
// no level added. It serves once.
static bool takeReopenedStatus(size_t k, timespec& mtime, off_t& size)
{
    if (!reopened.known || reopened.level != k || reopened.generation != levels[k].generation
        || reopenedFor != searches)
        return false;
    reopened.known = false;
    mtime = reopened.mtime;
    size = reopened.size;
    return true;
}

static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Brings the levels to the directory part of `pattern` (its first `dirEnd`
// characters), reusing the levels that the text shares with the last one.
static int reachDirectory(const char* pattern, size_t baseEnd, bool root, size_t dirEnd,
                          size_t kept)
{
    if (depth == 0 || root != baseIsRoot || levels[0].textEnd != baseEnd
        || stackText.compare(0, baseEnd, pattern, baseEnd) != 0) {
        struct stat st;
        if (!startBase(root, st))
            return SEARCH_PATH_NOT_FOUND;
        startFreshness(levels[0], st);
        baseIsRoot = root;
        levels[0].textEnd = static_cast<uint32_t>(baseEnd);
        stackText.assign(pattern, baseEnd);
    }
    // What the caller kept of the last text is shared as it stands. The
    // rest: the walk's own searches either stay at the deepest level or go
    // one below it, so the whole of the last text is usually shared, and
    // one memcmp settles it before the byte-by-byte search for where they
    // part.
    size_t limit = stackText.size() < dirEnd ? stackText.size() : dirEnd;
    size_t common = kept < limit ? kept : limit;
    if (limit == stackText.size()
        && memcmp(stackText.data() + common, pattern + common, limit - common) == 0)
        common = limit;
    while (common < limit && stackText[common] == pattern[common])
        common++;
    size_t keep = depth - 1;
    while (keep > 0 && levels[keep].textEnd > common)
        keep--;
    leaveTo(keep, searches);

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

// ---- the record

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
    case DT_DIR:
        return S_IFDIR | S_IWUSR;
    case DT_CHR:
        return S_IFCHR | S_IWUSR;
    case DT_BLK:
        return S_IFBLK | S_IWUSR;
    case DT_FIFO:
        return S_IFIFO | S_IWUSR;
    case DT_SOCK:
        return S_IFSOCK | S_IWUSR;
    case DT_LNK:
        return S_IFLNK | S_IWUSR;
    default:
        return S_IFREG | S_IWUSR;
    }
}

// ---- matching

// Moves the search to its next entry that matches; 0 when one was found.
static int nextMatch(DirEntry& entry)
{
    Level& level = levels[entry.search.level];
    const EntryList& entries = level.entries;
    size_t at = entry.search.cursor;
    // "*.*" takes every name, which the subdirectory pass asks for in every
    // directory: no need to build the name's key.
    bool takesAll = memcmp(entry.search.key, "???????????", 11) == 0;
    bool full = entry.search.detail == DETAIL_FULL;
    // The records a worker read with the reading, one per matching entry:
    // the search goes through those alone.
    bool withRecords = full && level.recordsFresh
        && memcmp(level.recordKey, entry.search.key, KEY_LENGTH) == 0;
    const std::vector<Record>& records = level.records;
    uint32_t record = entry.search.record;
    while (withRecords ? record < records.size() : at < entries.end) {
        PackedEntry packed;
        const Record* known = nullptr;
        if (withRecords) {
            known = &records[record++];
            at = nextEntry(entries, known->at, packed);
        } else {
            at = nextEntry(entries, at, packed);
            if (!takesAll && !matchesKey(entry.search.key, packed.name, packed.length))
                continue;
        }
        const char* name = packed.name;
        size_t length = packed.length;
        unsigned char type = packed.type;

        struct stat st;
        if (known && known->ok) {
            st.st_mode = known->mode;
            st.st_size = static_cast<off_t>(known->size);
            st.st_mtim.tv_sec = static_cast<time_t>(known->mtime);
        } else if (full || type == DT_UNKNOWN) {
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
        entry.search.record = record;
        return SEARCH_FOUND;
    }
    entry.search.cursor = static_cast<uint32_t>(at);
    entry.search.record = record;
    return SEARCH_NO_MORE_FILES;
}

int beginSearch(const char* pattern, unsigned length, uint8_t mask, SearchDetail detail,
                DirEntry& entry)
{
    // Each level of the walk begins its searches one frame below the last.
    if (stackRunningLow())
        endForMemory();
    searches++;
    size_t kept = textKept;
    textKept = 0;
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

    int status = reachDirectory(pattern, baseEnd, root, dirEnd, kept < length ? kept : length);
    if (status != 0)
        return status;
    size_t k = depth - 1;
    if (!readLevel(k))
        return SEARCH_PATH_NOT_FOUND;

    makePatternKey(pattern + dirEnd, length - dirEnd, entry.search.key);
    entry.search.level = static_cast<uint32_t>(k);
    entry.search.generation = levels[k].generation;
    entry.search.cursor = 0;
    entry.search.record = 0;
    entry.search.mask = mask;
    entry.search.detail = detail;
    // Records serve while young; a search that lists them begins now.
    if (detail == DETAIL_FULL && levels[k].recordsFresh
        && monotonicNow() - levels[k].recordsAt > RECORDS_YOUNG_NS)
        levels[k].recordsFresh = false;
    status = nextMatch(entry);
    return status == SEARCH_FOUND ? SEARCH_FOUND : SEARCH_FILE_NOT_FOUND;
}

void hintTextKept(unsigned length)
{
    textKept = length;
}

void hintFilePattern(const char* pattern, unsigned length)
{
    char key[KEY_LENGTH];
    makePatternKey(pattern, length, key);
    if (readAheadOn())
        setFileKey(key);
}

int continueSearch(DirEntry& entry)
{
    size_t k = entry.search.level;
    if (k >= depth || levels[k].generation != entry.search.generation)
        return SEARCH_NO_MORE_FILES;
    // The levels below belong to searches that have ended.
    leaveTo(k, searches + 1);
    return nextMatch(entry);
}
