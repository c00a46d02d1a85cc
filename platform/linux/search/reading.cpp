// A worker's reading of one directory (reading.h): opened below its parent
// without following a link or crossing into another mount, its status
// taken, its entries read, the kinds the host left unknown found out, the
// records of the matching entries read (a subdirectory's is the walk's) and
// its subdirectories listed.
#include "platform/linux/search/reading.h"

#include "platform/linux/search/readqueue.h"
#include "platform/linux/run/stdfds.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

unsigned char typeOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return DT_DIR;
    if (S_ISREG(mode))
        return DT_REG;
    if (S_ISLNK(mode))
        return DT_LNK;
    if (S_ISCHR(mode))
        return DT_CHR;
    if (S_ISBLK(mode))
        return DT_BLK;
    if (S_ISFIFO(mode))
        return DT_FIFO;
    if (S_ISSOCK(mode))
        return DT_SOCK;
    return DT_UNKNOWN;
}

// An older kernel: the device is compared after the open. Any worker may
// find it out and every worker reads it, so it is atomic; relaxed is
// enough, as it guards no other data: a worker that has not seen it yet
// only tries openat2 once more and gets ENOSYS again.
std::atomic<bool> openat2Missing;

// Whether entry `name` of directory `dirFd` (on device `dev`) is on the
// same file system, and no other is mounted there. Asked of the cache
// alone, so that the server of a file system mounted there is not asked
// (nor an automount set off); false when that cannot be told.
bool onThisMount(int dirFd, const char* name, dev_t dev)
{
    struct statx sx;
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE,
              &sx)
        != 0)
        return false;
    if (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)
        return false;
    return makedev(sx.stx_dev_major, sx.stx_dev_minor) == dev;
}

} // namespace

int openOnSameMount(int dirFd, dev_t dev, const char* name)
{
    int fd = -1;
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        open_how how = {};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
        how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        fd = static_cast<int>(syscall(SYS_openat2, dirFd, name, &how, sizeof how));
        if (fd >= 0 || errno != ENOSYS)
            return keepOffStandard(fd);
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    fd = keepOffStandard(openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_dev != dev)) {
        close(fd);
        errno = EXDEV;
        return -1;
    }
    return fd;
}

namespace {

// The window charged as the reading grows: what this thread's reading
// counts there so far (the most its lists took at once), and the reading.
thread_local size_t charged;
thread_local const Reading* growing;

// Whether the window holds `room` for the reading, charging what it lacks.
bool chargeGrowth(size_t room)
{
    if (room <= charged)
        return true;
    size_t more = room - charged;
    if (!windowCharge(more))
        return false;
    charged = room;
    return true;
}

// The entries list asks for `room` (readDirectory's question): the other
// lists hold their room meanwhile.
bool entriesGrow(size_t room)
{
    const Reading& r = *growing;
    return chargeGrowth(room + r.children.bytes.capacity() + r.records.capacity() * sizeof(Record));
}

// Room for one more subdirectory of `length` bytes, asked of the window
// before the list grows, the old list's included while it is copied: a
// folder of many subdirectories with long names holds them twice (as
// entries and as subdirectories to walk).
bool roomForChild(Reading& out, size_t length)
{
    std::vector<char>& bytes = out.children.bytes;
    size_t size = sizeToAppend(out.children, length);
    if (size <= bytes.capacity())
        return true;
    size_t room = std::max(size, 2 * bytes.capacity());
    if (!chargeGrowth(readingRoom(out) + room))
        return false;
    bytes.reserve(room);
    return true;
}

// Room for one more record, asked the same way: a record takes more than a
// short name's entry.
bool roomForRecord(Reading& out)
{
    std::vector<Record>& records = out.records;
    if (records.size() < records.capacity())
        return true;
    size_t room = records.capacity() == 0 ? 4 : 2 * records.capacity();
    if (!chargeGrowth(readingRoom(out) + room * sizeof(Record)))
        return false;
    records.reserve(room);
    return true;
}

} // namespace

size_t readingRoom(const Reading& reading)
{
    return reading.entries.bytes.capacity() + reading.children.bytes.capacity()
        + reading.records.capacity() * sizeof(Record);
}

DeviceSample deviceSample()
{
    DeviceSample sample;
    rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        sample.switches = usage.ru_nvcsw;
        sample.blocks = usage.ru_inblock;
    }
    sample.at = monotonicNow();
    return sample;
}

bool waitedForDevice(const DeviceSample& before)
{
    // A reading from memory takes microseconds and reads no block; the
    // thread may also sleep for a moment on a lock of the allocator or the
    // kernel. Only a long sleep without a block of its own is a wait for
    // the device (for a block another thread asked for).
    DeviceSample now = deviceSample();
    return now.blocks != before.blocks
        || (now.at - before.at > DEVICE_WAIT_NS && now.switches != before.switches);
}

bool sleptOrRead(const DeviceSample& before)
{
    DeviceSample now = deviceSample();
    return now.blocks != before.blocks || now.switches != before.switches;
}

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool unchangedSince(const Reading& reading, const struct stat& now)
{
    // The change time, which no one can set back as the modification time
    // can be (archivers do), moves with every entry added, removed or renamed.
    return S_ISDIR(now.st_mode) && now.st_dev == reading.dev && now.st_ino == reading.ino
        && sameTime(now.st_ctim, reading.ctime) && sameTime(now.st_mtim, reading.mtime)
        && nsOf(reading.readAt) - nsOf(reading.ctime) > TIME_STEP_NS;
}

void emptyReading(Reading& reading)
{
    reading.entries.end = 0;
    reading.entries.holdsDirectories = false;
    reading.children.end = 0;
    reading.children.holdsDirectories = false;
    reading.records.clear();
    reading.hasRecords = false;
}

void freeReading(Reading& reading)
{
    reading.entries = EntryList();
    reading.children = EntryList();
    reading.records = std::vector<Record>();
    reading.hasRecords = false;
}

ReadOutcome readBelow(int dirFd, dev_t dev, const char* name, bool withRecords,
                      const char key[KEY_LENGTH], Reading& out, bool sample, bool& blocked)
{
    DeviceSample before = sample ? deviceSample() : DeviceSample();
    blocked = false;
    // The lists may hold an earlier reading's room, which serves again.
    emptyReading(out);
    out.openedAt = monotonicNow();
    out.standsUntil = 0;
    int fd = openOnSameMount(dirFd, dev, name);
    if (fd < 0)
        return errno == EXDEV ? READ_ACROSS : READ_FAILED;
    struct stat st;
    // The real time first: a pause between the two puts settledFrom later,
    // never earlier, than the change it stands for.
    out.readAt = realtimeNow();
    out.statusAt = monotonicNow();
    if (fstat(fd, &st) != 0) {
        close(fd);
        return READ_FAILED;
    }
    out.fd = fd;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    out.mtime = st.st_mtim;
    out.ctime = st.st_ctim;
    out.size = st.st_size;
    charged = 0;
    growing = &out;
    ReadOutcome outcome = READ_DONE;
    try {
        // Counted first at the size the host gives the directory, which
        // local disks make near what its entries take, beside the room the
        // lists already hold: one that does not fit is left before
        // anything is read. Network and FUSE mounts report a small size
        // whatever a folder holds: the reading is then counted as it grows.
        // Every list asks the window before it grows, so that the window
        // bounds the reading while it is under way too.
        size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
        bool fits = chargeGrowth(readingRoom(out) + size);
        // Room for a large one at once: a packed entry takes less than the
        // host's own, and growing by steps would copy it again and again.
        if (fits && size >= static_cast<size_t>(LARGE_DIRECTORY))
            out.entries.bytes.reserve(size);
        if (!fits || !readDirectory(fd, true, out.entries, entriesGrow)) {
            outcome = READ_TOO_LARGE;
        } else {
            EntryList& list = out.entries;
            bool takesAll = withRecords && memcmp(key, "???????????", KEY_LENGTH) == 0;
            out.recordsAt = monotonicNow();
            size_t at = 0;
            while (at < list.end) {
                PackedEntry e;
                size_t next = nextEntry(list, at, e);
                bool match = withRecords && (takesAll || matchesKey(key, e.name, e.length));
                unsigned char type = e.type;
                // A subdirectory may be where another file system is mounted,
                // and its record would come from that file system's server,
                // which may never answer: its record is the walk's to take
                // (an unknown kind must be asked all the same).
                bool leftToWalk = match && type == DT_DIR && !onThisMount(fd, e.name, out.dev);
                if (type == DT_UNKNOWN || (match && !leftToWalk)) {
                    struct stat es;
                    bool ok = fstatat(fd, e.name, &es, AT_SYMLINK_NOFOLLOW) == 0;
                    if (ok && type == DT_UNKNOWN) {
                        type = typeOfMode(es.st_mode);
                        setEntryType(list, at, type);
                    }
                    if (match && !roomForRecord(out))
                        break;
                    if (match)
                        out.records.push_back({static_cast<uint32_t>(at),
                                               ok ? static_cast<int64_t>(es.st_mtim.tv_sec) : 0,
                                               ok ? static_cast<uint64_t>(es.st_size) : 0,
                                               ok ? static_cast<uint32_t>(es.st_mode) : 0u, ok});
                } else if (leftToWalk) {
                    if (!roomForRecord(out))
                        break;
                    out.records.push_back({static_cast<uint32_t>(at), 0, 0, 0u, false});
                }
                if (isChildName(e.name, e.length, type)) {
                    if (!roomForChild(out, e.length))
                        break;
                    appendEntry(out.children, e.name, e.length, type);
                }
                at = next;
            }
            if (at < list.end) {
                outcome = READ_TOO_LARGE; // the window had no room for a list
            } else {
                list.holdsDirectories = out.children.end > 0;
                out.hasRecords = withRecords;
                memcpy(out.key, key, KEY_LENGTH);
                // What it takes in the end, its lists' room and no more:
                // the copies' old lists are gone.
                size_t takes = readingRoom(out);
                if (takes < charged) {
                    windowRelease(charged - takes);
                    charged = takes;
                } else if (!chargeGrowth(takes)) {
                    outcome = READ_TOO_LARGE;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        outcome = READ_FAILED;
    }
    if (sample)
        blocked = waitedForDevice(before);
    if (outcome != READ_DONE) {
        close(out.fd);
        out.fd = -1;
        // Its room goes with its count: kept, it would be counted nowhere.
        freeReading(out);
        windowRelease(charged);
        charged = 0;
        return outcome;
    }
    out.bytes = charged;
    // The walk's own check (dirsearch.cpp), made here, off the walk: a
    // change since the status was taken would have moved the change time,
    // so the reading held from settledFrom until this look.
    if (out.confirm) {
        int64_t at = monotonicNow();
        struct stat now;
        if (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && unchangedSince(out, now))
            out.standsUntil = at;
    }
    return READ_DONE;
}
