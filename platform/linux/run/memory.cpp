// Running out of memory, on the heap or on the walk's stack: the run ends
// with "Not enough memory" and status 8, never with an abort or a crash.
#include "platform/linux/run/memory.h"

#include "platform/linux/run/check.h"
#include "platform/linux/run/ending.h"

#include <malloc.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>

// Held from the start and given back when memory runs out, so that the
// console and the listing can still be passed on.
static void* reserve;
static const size_t RESERVE_SIZE = 256 * 1024;
static const int LARGE_READING = 256 * 1024;

static uintptr_t stackFloor; // 0: no stack watched
// Room a directory level may need below the search that checks: the next
// level's frames, the host calls the search makes, and the ending of the
// run should one of them fail. The sanitizers' frames are several times
// larger.
#if VEXIL_SANITIZED
static const size_t STACK_MARGIN = 512 * 1024;
#else
static const size_t STACK_MARGIN = 64 * 1024;
#endif

static pthread_t walkThread;
static bool watching; // watchMemory has run: the reserve is held

// Too little memory before the run watches it (while the command line is
// taken and the console set up): only the main thread runs, nothing is
// held back for the console, and an exception could not even be made. The
// note goes out as it stands, on standard error, the console until the
// terminal is opened.
[[noreturn]] static void endBeforeWatching()
{
    endRunAs(END_NO_MEMORY_AT_START);
}

static void onNoMemory()
{
    if (!watching)
        endBeforeWatching();
    // A worker reading ahead gives up that reading; the walk's thread ends
    // the run.
    if (!pthread_equal(pthread_self(), walkThread))
        throw std::bad_alloc();
    endForMemory();
}

// Set before anything of the program's can allocate (a static initializer
// that itself allocates nothing): an allocation that fails on the way to
// the run ends it as one that fails during the run does.
static const bool handlerSet = (std::set_new_handler(onNoMemory), true);

void watchMemory()
{
    walkThread = pthread_self();
    // A large directory's reading has memory of its own, given back to the
    // host when it is freed. (The C library would otherwise raise this
    // threshold after the first such free, and keep the freed readings in
    // each worker's arena: peak memory would grow with the threads.)
    mallopt(M_MMAP_THRESHOLD, LARGE_READING);
    reserve = malloc(RESERVE_SIZE);
    if (!reserve)
        endBeforeWatching();
    watching = true;
    (void)handlerSet;
}

void endForMemory()
{
    claimEnding();
    // What is held back is given to the notice and the passing on; an
    // allocation that fails again while they run ends the run at once.
    free(reserve);
    reserve = nullptr;
    endRunAs(END_NO_MEMORY);
}

void setWalkStack(const void* lowest, size_t size)
{
    uintptr_t low = reinterpret_cast<uintptr_t>(lowest);
    stackFloor = size > STACK_MARGIN ? low + STACK_MARGIN : low + size;
}

bool stackRunningLow()
{
    return stackFloor != 0 && reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stackFloor;
}
