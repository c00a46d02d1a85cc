// The run's clocks, read in nanoseconds (the wall clock as file stamps keep
// it), and the deadlines that system calls take made from them: the one place
// the run reads a clock. Any thread may call them, a signal handler too (they
// only read the clock). Private to the Linux platform.
#pragma once

#include <stdint.h>
#include <time.h>

constexpr int64_t NS_PER_SECOND = 1000 * 1000 * 1000;

inline int64_t nsOf(const timespec& t)
{
    return static_cast<int64_t>(t.tv_sec) * NS_PER_SECOND + t.tv_nsec;
}

inline timespec timespecOf(int64_t ns)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(ns / NS_PER_SECOND);
    t.tv_nsec = static_cast<long>(ns % NS_PER_SECOND);
    return t;
}

// CLOCK_MONOTONIC.
inline int64_t monotonicNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return nsOf(now);
}

// CLOCK_MONOTONIC_COARSE: read from memory without a system call, to the
// kernel's tick; enough to pace what the screen shows, cheap enough to read
// at every key test.
inline int64_t coarseNow()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return nsOf(now);
}

// CLOCK_REALTIME, as a file's stamps are kept: to compare with them.
inline timespec realtimeNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// How long from now until `deadline` (monotonicNow's), none once it has
// passed: a timeout as sigtimedwait takes it.
inline timespec timeUntil(int64_t deadline)
{
    int64_t left = deadline - monotonicNow();
    return timespecOf(left > 0 ? left : 0);
}
