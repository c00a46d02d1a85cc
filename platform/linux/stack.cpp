// The stack the program runs on. The walk takes one frame per directory
// level, and the directory texts allow levels far beyond what the usual 8 MiB
// (or a smaller `ulimit -s`) holds; so the run gets a stack of its own, large
// enough for the deepest walk a directory text can name. Only the pages the
// walk reaches are ever touched.
#include "platform/console.h"
#include "platform/dirsearch.h"

#include <sys/mman.h>
#include <ucontext.h>

// A directory level takes at least two characters of text ("x\") and one
// walk frame of well under 256 bytes.
static const size_t STACK_SIZE = (PATH_TEXT_MAX / 2) * 256 + (1u << 20);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
void runAndEnd(int (*run)())
{
    // The sanitizers do not follow a switch of stacks.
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

void runAndEnd(int (*run)())
{
    program = run;
    void* stack = mmap(nullptr, STACK_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED || getcontext(&callee) != 0)
        endProgram(run()); // the ordinary stack still serves ordinary trees
    // The lowest page stays unmapped, so running off the end faults at once.
    mprotect(stack, 4096, PROT_NONE);
    callee.uc_stack.ss_sp = stack;
    callee.uc_stack.ss_size = STACK_SIZE;
    callee.uc_link = &caller;
    makecontext(&callee, runProgram, 0);
    swapcontext(&caller, &callee);
    endProgram(status);
}
#endif
