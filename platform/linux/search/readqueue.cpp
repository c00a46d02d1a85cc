// The queue between the walk and the workers, and the workers' loop
// (readqueue.h). Everything here is made before the first worker starts
// and is never destroyed: workers may still run while the process ends.
// Nothing is allocated for it, so that a run that has too little memory
// fails where the run watches memory, not before.
#include "platform/linux/search/readqueue.h"

#include "platform/linux/run/check.h"
#include "platform/linux/run/clock.h"
#include "platform/linux/run/thread.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

// ---- the lock and what it guards

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t workCond = PTHREAD_COND_INITIALIZER; // workers: a request queued
pthread_cond_t doneCond = PTHREAD_COND_INITIALIZER; // the walk: a request handed back
Request* todoFirst;                                 // queued, oldest first
Request* todoLast;
int todoCount;
int workers;     // started: written by the walk alone, which also reads it unlocked
int workersIdle; // workers waiting on workCond
#if VEXIL_CHECKS
pthread_t lockHolder; // who holds the lock, for the checks
bool locked;
#endif

// ---- shared by atomic steps, outside the lock

// Handed back, in any order: a stack that workers push onto with one
// atomic step and the walk takes whole with one.
std::atomic<Request*> doneHead {nullptr};
// todoCount, stored under the lock, read without it by a worker that spins.
std::atomic<int> todoWaiting {0};
// Set and cleared by the walk: it sleeps on doneCond, or is about to; a
// worker that sees it after its push wakes the walk.
std::atomic<bool> walkWaiting {false};
// Set by the walk, read by workers: there are processors to spare for
// spinning.
std::atomic<bool> spinning {false};
// The window (readqueue.h): added to by workers, taken from by both sides.
std::atomic<size_t> windowBytes {0};

// ---- set once by the walk, before it starts the first worker, and only
// read after that (the thread's creation orders the write before a
// worker's reads)

pthread_t walkThread;
bool walkThreadSet;

// A worker's own stack holds one reading's frames, not a walk.
#if VEXIL_SANITIZED
const size_t WORKER_STACK = 4u << 20;
#else
const size_t WORKER_STACK = 512u << 10;
#endif
// A worker claims at most this many requests at once: enough to spare lock
// round trips, few enough that the others still find work.
const int MOST_CLAIMED = 8;
// The walk spins this many times for a reading under way before it sleeps:
// some tens of microseconds, less than a sleep and a wake-up take.
const int SPINS = 2000;
// A worker out of work spins about as long before it sleeps.
const int IDLE_SPINS = 2000;
// How long the walk sleeps for a reading before the console passes on
// what it holds, so that the status line shows while the wait lasts.
const long SHORT_WAIT_NS = 2 * 1000 * 1000;

#if VEXIL_CHECKS
bool holdingLock()
{
    return locked && pthread_equal(lockHolder, pthread_self());
}
#endif

void takeLock()
{
    pthread_mutex_lock(&lock);
#if VEXIL_CHECKS
    lockHolder = pthread_self();
    locked = true;
#endif
}

void dropLock()
{
#if VEXIL_CHECKS
    VEXIL_ASSERT(holdingLock());
    locked = false;
#endif
    pthread_mutex_unlock(&lock);
}

// Waits on `cond`, the lock held; the checks follow the lock's holder.
void waitOn(pthread_cond_t* cond, const timespec* until)
{
#if VEXIL_CHECKS
    locked = false;
#endif
    if (until)
        pthread_cond_clockwait(cond, &lock, CLOCK_MONOTONIC, until);
    else
        pthread_cond_wait(cond, &lock);
#if VEXIL_CHECKS
    lockHolder = pthread_self();
    locked = true;
#endif
}

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// ---- the workers'

// A worker's finished chain `first` .. `last` pushed onto the done stack,
// the lock not held; the walk woken if it waits. (Pushed before the flag is
// looked at, as the walk sets the flag before it looks at the stack: one of
// the two sees the other. Taking the lock before the signal makes sure the
// walk is either not yet past its look, or already asleep.)
void handBack(Request* first, Request* last)
{
    VEXIL_ASSERT(!onWalkThread());
    if (!first)
        return;
    Request* head = doneHead.load(std::memory_order_relaxed);
    do
        last->next = head;
    while (!doneHead.compare_exchange_weak(head, first, std::memory_order_seq_cst,
                                           std::memory_order_relaxed));
    if (walkWaiting.load(std::memory_order_seq_cst)) {
        takeLock();
        dropLock();
        pthread_cond_signal(&doneCond);
    }
}

void perform(Request* r)
{
    if (r->kind == REQUEST_CLOSE) {
        for (int i = 0; i < r->fdCount; i++)
            close(r->fds[i]);
        return;
    }
    uint8_t none = TAKER_NONE;
    if (!r->taker.compare_exchange_strong(none, TAKER_WORKER, std::memory_order_acq_rel)) {
        r->outcome = READ_FAILED; // the walk reads it itself
        return;
    }
    r->outcome = readBelow(r->dirFd, r->dev, r->name, r->withRecords, r->key, r->reading, r->sample,
                           r->blocked);
}

void* work(void*)
{
    pthread_setname_np(pthread_self(), "vexil-reader");
    Request* claimed[MOST_CLAIMED];
    takeLock();
    for (;;) {
        // A worker out of work first spins awhile, unlocked: the walk asks
        // again soon, and a worker that is awake needs no wake-up, which
        // would cost the walk a system call.
        bool spun = false;
        while (todoCount == 0) {
            if (!spun && spinning.load(std::memory_order_relaxed)) {
                spun = true;
                dropLock();
                for (int i = 0; i < IDLE_SPINS && todoWaiting.load(std::memory_order_relaxed) == 0;
                     i++)
                    spinPause();
                takeLock();
                continue;
            }
            workersIdle++;
            waitOn(&workCond, nullptr);
            workersIdle--;
        }
        // A fair share of what is queued, so that the other workers find
        // some too.
        int share = todoCount / workers;
        int count = share < 1 ? 1 : share > MOST_CLAIMED ? MOST_CLAIMED : share;
        if (count > todoCount)
            count = todoCount;
        for (int i = 0; i < count; i++) {
            claimed[i] = todoFirst;
            todoFirst = todoFirst->next;
        }
        if (!todoFirst)
            todoLast = nullptr;
        todoCount -= count;
        todoWaiting.store(todoCount, std::memory_order_relaxed);
        bool more = todoCount > 0 && workersIdle > 0;
        dropLock();
        if (more)
            pthread_cond_signal(&workCond); // the next worker, for what is left
        // Each handed back as soon as it is done: the walk needs them one
        // at a time, in its order, and one atomic step costs far less than
        // the walk's wait for the rest of the batch.
        for (int i = 0; i < count; i++) {
            Request* r = claimed[i];
            r->next = nullptr;
            perform(r);
            handBack(r, r);
        }
        takeLock();
    }
}

} // namespace

bool onWalkThread()
{
    return walkThreadSet && pthread_equal(pthread_self(), walkThread);
}

int startWorkers(int count)
{
    if (!walkThreadSet) {
        walkThread = pthread_self();
        walkThreadSet = true;
    }
    VEXIL_ASSERT(onWalkThread());
    // The asynchronous signals are the signal thread's and the walk's: the
    // workers block them, never the faults.
    sigset_t blocked = allButProcessorFaults();
    while (workers < count) {
        // Counted first: a worker divides the queue by it.
        takeLock();
        workers++;
        dropLock();
        if (!startThread(work, WORKER_STACK, blocked)) {
            takeLock();
            workers--;
            dropLock();
            break; // fewer workers: the walk reads what they do not
        }
    }
    return workers;
}

int workersRunning()
{
    return workers;
}

void setSpinning(bool spin)
{
    spinning.store(spin, std::memory_order_relaxed);
}

void submitRequests(Request* first, Request* last, int count)
{
    VEXIL_ASSERT(onWalkThread() && workers > 0);
    if (count == 0)
        return;
    last->next = nullptr;
    takeLock();
    if (todoLast)
        todoLast->next = first;
    else
        todoFirst = first;
    todoLast = last;
    todoCount += count;
    todoWaiting.store(todoCount, std::memory_order_relaxed);
    // One worker woken, and only when none is awake to take the work: a
    // worker that finds more than its share wakes the next, so the walk
    // pays for one wake-up at most.
    bool wake = workersIdle == workers;
    dropLock();
    if (wake)
        pthread_cond_signal(&workCond);
}

Request* collectDone()
{
    VEXIL_ASSERT(onWalkThread());
    if (!doneHead.load(std::memory_order_acquire))
        return nullptr;
    return doneHead.exchange(nullptr, std::memory_order_acq_rel);
}

Request* spinForDone(int64_t forNs)
{
    VEXIL_ASSERT(onWalkThread());
    if (!spinning.load(std::memory_order_relaxed))
        return collectDone();
    int64_t until = monotonicNow() + forNs;
    for (;;) {
        // The clock looked at every few pauses only: it costs more than one.
        for (int i = 0; i < 64; i++) {
            if (doneHead.load(std::memory_order_acquire))
                return collectDone();
            spinPause();
        }
        if (monotonicNow() >= until)
            return collectDone();
    }
}

Request* waitForDone(void (*beforeWait)())
{
    VEXIL_ASSERT(onWalkThread());
    for (int i = 0; spinning.load(std::memory_order_relaxed) && i < SPINS; i++) {
        if (doneHead.load(std::memory_order_acquire))
            return collectDone();
        spinPause();
    }
    timespec until = timespecOf(monotonicNow() + SHORT_WAIT_NS);
    walkWaiting.store(true, std::memory_order_seq_cst);
    takeLock();
    if (!doneHead.load(std::memory_order_seq_cst)) {
        waitOn(&doneCond, &until);
        if (!doneHead.load(std::memory_order_seq_cst)) {
            dropLock();
            beforeWait();
            takeLock();
        }
        while (!doneHead.load(std::memory_order_seq_cst))
            waitOn(&doneCond, nullptr);
    }
    dropLock();
    walkWaiting.store(false, std::memory_order_relaxed);
    return doneHead.exchange(nullptr, std::memory_order_acq_rel);
}

bool windowCharge(size_t bytes)
{
    size_t before = windowBytes.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes <= WINDOW_BYTES)
        return true;
    windowBytes.fetch_sub(bytes, std::memory_order_relaxed);
    return false;
}

void windowRelease(size_t bytes)
{
    // Given back no more than was charged: a count that went below what
    // it holds would let readings past the window.
    size_t before = windowBytes.fetch_sub(bytes, std::memory_order_relaxed);
    VEXIL_ASSERT(before >= bytes);
    (void)before;
}

size_t windowUsed()
{
    return windowBytes.load(std::memory_order_relaxed);
}
