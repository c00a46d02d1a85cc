// The read-ahead's thread count and the file systems its workers read
// (threadpolicy.h). The walk's thread only.
#include "platform/linux/search/threadpolicy.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/vfs.h>

namespace {

// Threads in all unless VEXIL_THREADS says: one per processor this process
// may use, at most 8 while the readings come from memory (4 to 12 were as
// fast for *.TXT on the medium tree, 6 to 12 for *.*, where 4 took 1.3 x as
// long: docs/PERFORMANCE.md has the sweep); up to 32 once the readings are
// seen to wait for the disk, which serves many at once (the fastest count
// cold on 4, 8 and 15 processors); up to 64 when they wait for a network or
// FUSE mount that the walk starts on, where each request waits its round
// trip and the server takes many.
const int DEFAULT_THREADS = 8;

int threadsWanted()
{
    const char* text = getenv("VEXIL_THREADS");
    long n = 0;
    if (text && *text) {
        for (const char* p = text; *p; p++) {
            if (*p < '0' || *p > '9') {
                n = 0;
                break;
            }
            n = n * 10 + (*p - '0');
            if (n > MOST_THREADS)
                n = MOST_THREADS;
        }
    }
    return static_cast<int>(n);
}

// Under a limit on the address space or on data each thread's stack and
// heap arena would come out of the walk's room: the walk reads alone.
bool memoryLimited()
{
    rlimit space, data;
    return (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        || (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY);
}

// A standard descriptor closed at start stays closed (stdfds.h); a worker's
// descriptor would hold its number for a moment, so the walk reads alone.
bool standardClosed()
{
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0)
            return true;
    return false;
}

} // namespace

int threadsAtStart(int processors, bool& byDefault)
{
    int threads = threadsWanted();
    byDefault = threads == 0;
    if (byDefault)
        threads = processors < DEFAULT_THREADS ? processors : DEFAULT_THREADS;
    return threads;
}

bool threadsMayRun()
{
    return !memoryLimited() && !standardClosed();
}

int threadsOnDisk(bool remote)
{
    return remote ? MOST_THREADS : DEFAULT_THREADS_ON_DISK;
}

// File systems on a local disk (or in memory), whose readings never wait
// on another machine or on a server process.
bool onLocalDisk(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
    case 0x794C7630: // overlay
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0x4D44:     // vfat
    case 0x2011BAB0: // exfat
    case 0x7366746E: // ntfs3
    case 0x5346544E: // ntfs
    case 0x9660:     // iso9660
    case 0x15013346: // udf
    case 0x73717368: // squashfs
    case 0xE0F5E1E2: // erofs
        return true;
    default:
        return false;
    }
}
