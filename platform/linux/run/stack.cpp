// The stack the program runs on. The walk takes one frame per directory
// level, and the directory texts allow levels far beyond what the usual 8 MiB
// (or a smaller `ulimit -s`) holds; so the run gets a stack of its own, large
// enough for the deepest walk a directory text can name. Only the pages the
// walk reaches are ever touched. Under a limit on the address space or on
// data (`ulimit -v`, `ulimit -d`) the stack is as large as the limit leaves
// room for beside the heap, and the directory search refuses to go deeper
// than it holds.
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/memory.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <ucontext.h>

// A directory level takes at least two characters of text ("x\") and one
// walk frame of well under 256 bytes.
static const size_t STACK_SIZE = (PATH_TEXT_MAX / 2) * 256 + (1u << 20);
// The smallest stack worth running on: a couple of thousand levels.
static const size_t STACK_LEAST = 256 * 1024;

#if VEXIL_SANITIZED
void runAndEnd(int (*run)())
{
    watchMemory();
    // The sanitizers do not follow a switch of stacks: the walk runs on the
    // ordinary one, as large as its limit.
    pthread_attr_t attributes;
    void* lowest;
    size_t size;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        if (pthread_attr_getstack(&attributes, &lowest, &size) == 0)
            setWalkStack(lowest, size);
        pthread_attr_destroy(&attributes);
    }
    endProgram(run());
}
#else
static int (*program)();
static int status;
static ucontext_t caller, callee;

static void runProgram()
{
    status = program();
}

// Under a limit on the address space or on data (`ulimit -v`, `ulimit -d`:
// a private writable mapping counts in both, touched or not), whether what
// is left beside a stack of `size` bytes still holds twice as much for the
// heap: a level of the walk takes about twice the heap that it takes stack.
// The probe is writable, so that it counts where the heap would.
static bool leavesRoomForHeap(size_t size)
{
    rlimit space, data;
    bool spaceLimited = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY;
    bool dataLimited = getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY;
    if (!spaceLimited && !dataLimited)
        return true;
    void* probe = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, 2 * size);
    return true;
}

void runAndEnd(int (*run)())
{
    watchMemory();
    program = run;
    size_t size = STACK_SIZE;
    void* stack = MAP_FAILED;
    for (; size >= STACK_LEAST; size /= 2) {
        stack = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (stack != MAP_FAILED && leavesRoomForHeap(size))
            break;
        if (stack != MAP_FAILED)
            munmap(stack, size);
        stack = MAP_FAILED;
    }
    // Too little room even for a small stack: the heap has none either.
    if (stack == MAP_FAILED)
        endForMemory();
    if (getcontext(&callee) != 0)
        endProgram(run()); // the ordinary stack still serves ordinary trees
    // The lowest page stays unmapped, so running off the end faults at once.
    mprotect(stack, 4096, PROT_NONE);
    setWalkStack(static_cast<char*>(stack) + 4096, size - 4096);
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = size;
    callee.uc_link = &caller;
    makecontext(&callee, runProgram, 0);
    swapcontext(&caller, &callee);
    endProgram(status);
}
#endif
