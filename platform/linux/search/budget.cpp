// The run's one budget of descriptors (budget.h).
#include "platform/linux/search/budget.h"

#include "platform/linux/run/check.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The process's own descriptors beside those open at start: the terminal
// and its key reader, the listing writer's own open of the terminal, and
// one or two opened for a moment (the processors' quota, the terminal's
// name).
const long RUN_OWN = 6;
// The levels keep at most this many, however high the limit: more would
// spare no call.
const long MOST_LEVELS = 16;
// The read-ahead's share at its most.
const long MOST_READING = 8192;
// Enough for every share at its most, beside what is open at start.
const long LIMIT_WANTED = 2 * MOST_READING + 64;
// Without /proc, descriptors are looked for one by one up to this number.
const int MOST_PROBED = 65536;

bool known;
long reserved; // open at start, and the run's own
int levels;
int reading;
int readingNow; // lowered when the host refuses a descriptor

// The descriptors open now, and one of them in `any` (-1 when none is);
// `limit` bounds the search when /proc cannot tell.
long openDescriptors(long limit, int& any)
{
    any = -1;
    long count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            int fd = atoi(e->d_name);
            if (fd == own)
                continue;
            count++;
            any = fd;
        }
        closedir(d);
        return count;
    }
    int most = limit < MOST_PROBED ? static_cast<int>(limit) : MOST_PROBED;
    for (int fd = 0; fd < most; fd++) {
        if (fcntl(fd, F_GETFD) != -1) {
            count++;
            any = fd;
        }
    }
    return count;
}

// The open-file limit, the soft one raised toward the hard one as far as
// the budget can use: the usual soft limit of 1,024 would hold the
// read-ahead to a few hundred directories ahead of the walk, which on a
// network mount keeps most workers idle. The program starts no other
// program, so nothing inherits the higher limit.
long raisedLimit(long wanted)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < static_cast<rlim_t>(wanted)
        && limit.rlim_max > limit.rlim_cur) {
        rlimit higher = limit;
        higher.rlim_cur = limit.rlim_max == RLIM_INFINITY
                || limit.rlim_max > static_cast<rlim_t>(wanted)
            ? static_cast<rlim_t>(wanted)
            : limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &higher) == 0)
            limit = higher;
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > static_cast<rlim_t>(wanted)
        ? wanted
        : static_cast<long>(limit.rlim_cur);
}

// The shares from what is free: the levels' a few (fewer still when the
// process may open only a few), then what the read-ahead may hold, at most
// half of what is left, the rest kept for the levels' few beyond their
// share and the moments a reopening holds two.
void workOut(int& any)
{
    known = true;
    rlimit start;
    long probeLimit = getrlimit(RLIMIT_NOFILE, &start) == 0 && start.rlim_cur != RLIM_INFINITY
        ? static_cast<long>(start.rlim_cur)
        : MOST_PROBED;
    long open = openDescriptors(probeLimit, any);
    // The standard three count even when closed: their numbers are taken
    // for a moment by every open that is moved off them.
    reserved = (open < 3 ? 3 : open) + RUN_OWN;
    long limit = raisedLimit(LIMIT_WANTED + reserved);
    if (limit < 0) {
        levels = 2;
        reading = readingNow = 0;
        return;
    }
    long room = (limit - reserved) / 2;
    levels = static_cast<int>(room < 2 ? 2 : room > MOST_LEVELS ? MOST_LEVELS : room);
    long rest = (limit - reserved - levels) / 2 - 2;
    reading = readingNow = static_cast<int>(rest < 0                  ? 0
                                                : rest > MOST_READING ? MOST_READING
                                                                      : rest);
}

void ensureKnown()
{
    if (!known) {
        int any;
        workOut(any);
    }
}

} // namespace

void startDescriptorBudget()
{
    int any;
    workOut(any);
    // Grown only where workers may run: the table then holds every
    // descriptor the run may open. A failure only leaves it to grow as it
    // would have.
    if (reading > 0 && any >= 0) {
        int fd = fcntl(any, F_DUPFD_CLOEXEC, descriptorsAtMost() - 1);
        if (fd >= 0)
            close(fd);
    }
}

int levelsShare()
{
    ensureKnown();
    return levels;
}

int readingShare()
{
    ensureKnown();
    return readingNow;
}

void lowerReadingShare(int share)
{
    ensureKnown();
    readingNow = share < 0 ? 0 : share < readingNow ? share : readingNow;
}

int descriptorsAtMost()
{
    ensureKnown();
    return static_cast<int>(reserved) + levels + reading;
}

void takeForLevel(int held)
{
    ensureKnown();
    VEXIL_ASSERT(held < levels + LEVELS_ALWAYS_KEPT);
    (void)held;
}

void takeForReading(int held)
{
    ensureKnown();
    VEXIL_ASSERT(held < readingNow);
    (void)held;
}
