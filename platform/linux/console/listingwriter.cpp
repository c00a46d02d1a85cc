// The listing's writer thread on the console's own terminal, and the holds
// that keep it from writing while a stop or an ending writes its last line
// (listingwriter.h has the rules).
#include "platform/linux/console/listingwriter.h"

#include "platform/linux/console/console.h"
#include "platform/linux/console/terminal.h"
#include "platform/linux/run/check.h"
#include "platform/linux/run/ending.h"
#include "platform/linux/run/failure.h"
#include "platform/linux/run/stdfds.h"
#include "platform/linux/run/thread.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

enum BatchState {
    IDLE,
    BUSY,
    FAILED,
};
enum Hold {
    FREE,
    HELD_FOR_STOP, // by Ctrl-Z: the main thread lets it go once continued
    HELD_FOR_GOOD, // by an ending
};

// Set once by the main thread before the writer starts, then only read.
int writerFd = -1; // the terminal, opened anew, non-blocking
std::atomic<bool> running {false};
std::atomic<pid_t> writerTid {0};

// The batch and what a refused write of it is reported as: owned as
// `state` says.
std::atomic<int> state {IDLE};
std::string batch;
FailPlace batchPlace;

// The hold (listingwriter.h).
std::atomic<int> held {FREE};
std::atomic<bool> inWrite {false};
// continuedCount when a stop held the writer; the main thread's handler
// writes it, the main thread reads it.
volatile sig_atomic_t heldAtContinued;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the writer is held from handlers");

// Waits while `word` holds `value`, at most `timeout` (null: no limit);
// a signal may end the wait early (EINTR). Wakes those waiting on `word`.
long waitWhile(std::atomic<int>& word, int value, const timespec* timeout)
{
    return syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, timeout,
                   nullptr, 0);
}
void wake(std::atomic<int>& word)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr,
            0);
}

// The writer thread: each batch written whole, taking what the terminal
// accepts at once and waiting (in poll) for room, never in the write.
void* writeListing(void*)
{
    writerTid.store(static_cast<pid_t>(gettid()));
    for (;;) {
        for (int now; (now = state.load(std::memory_order_acquire)) != BUSY;)
            waitWhile(state, now, nullptr);
        size_t at = 0, length = batch.size();
        bool refused = false;
        while (at < length) {
            inWrite.store(true);
            if (int hold = held.load(); hold != FREE) {
                inWrite.store(false);
                waitWhile(held, hold, nullptr);
                continue;
            }
            ssize_t n = write(writerFd, batch.data() + at, length - at);
            if (n > 0)
                at += static_cast<size_t>(n);
            inWrite.store(false);
            if (n > 0 || (n < 0 && errno == EINTR))
                continue;
            if (n < 0 && errno == EAGAIN) {
                // A hold meanwhile needs no wake: this is not a write.
                pollfd p = {writerFd, POLLOUT, 0};
                poll(&p, 1, -1);
                continue;
            }
            refused = true;
            break;
        }
        // The row as the batch left it. Until then it counts as cut short
        // (handListingOver): a stop's flush of what the terminal has not
        // shown yet may cut it anywhere.
        if (at > 0)
            setConsoleRow(batch[at - 1] == '\n' ? ROW_EMPTY : ROW_MID);
        state.store(refused ? FAILED : IDLE, std::memory_order_release);
        wake(state);
        // The main thread ends the run on the refusal; FAILED stays.
        while (refused)
            waitWhile(state, FAILED, nullptr);
    }
    return nullptr;
}

void closeIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

bool startListingWriter(size_t most)
{
    // A separate open file description, so that its O_NONBLOCK is never
    // seen by the shell, which shares standard output's.
    writerFd = keepOffStandard(
        open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    struct stat mine, out;
    bool same = writerFd >= 0 && fstat(writerFd, &mine) == 0 && fstat(STDOUT_FILENO, &out) == 0
        && S_ISCHR(mine.st_mode) && mine.st_rdev == out.st_rdev;
    if (!same) {
        closeIfOpen(writerFd);
        return false;
    }
    batch.reserve(most);

    // The asynchronous signals are the signal thread's and the main
    // thread's (Ctrl-Z's handler runs there). The faults stay unblocked, so
    // that one here reaches the handler that puts the terminal back, and
    // SIGTTOU, so that a write in the background stops the run under
    // `stty tostop` as the main thread's would.
    sigset_t blocked = allButProcessorFaults();
    sigdelset(&blocked, SIGTTOU);
    if (!startThread(writeListing, 256 * 1024, blocked)) {
        closeIfOpen(writerFd);
        return false;
    }
    running.store(true);
    return true;
}

bool listingWriterBusy()
{
    return state.load(std::memory_order_acquire) == BUSY;
}

void handListingOver(const char* data, size_t length, FailPlace place)
{
    // An ending holds the writer for good: nothing reaches the terminal now.
    if (held.load() == HELD_FOR_GOOD)
        return;
    VEXIL_ASSERT(state.load(std::memory_order_acquire) == IDLE);
    batch.assign(data, length);
    batchPlace = place;
    setConsoleRow(ROW_MID); // a write under way may stop anywhere
    state.store(BUSY, std::memory_order_release);
    wake(state);
}

void letListingWriterGoOn()
{
    int stop = HELD_FOR_STOP;
    if (held.load() == HELD_FOR_STOP && continuedCount != heldAtContinued
        && held.compare_exchange_strong(stop, FREE))
        wake(held);
}

void finishListingWriter()
{
    for (;;) {
        letListingWriterGoOn();
        int now = state.load(std::memory_order_acquire);
        if (now == FAILED)
            failedWrite(101, batchPlace);
        if (now == IDLE)
            return;
        // Held for good with lines on their way: another thread ends the
        // run (the main thread's own ending passes the listing on before
        // its last line), and the process ends from there.
        while (held.load() == HELD_FOR_GOOD)
            pause();
        // A stop's handler restarts the wait: it looks again now and then,
        // to let the writer go on once the run has been continued.
        const timespec most = {0, 20 * 1000 * 1000};
        if (waitWhile(state, BUSY, &most) < 0 && errno == EINTR && breakPending) {
            // As a write that a break cuts short: what the terminal has not
            // taken yet is not written.
            holdListingWriter();
            endRunAs(END_BREAK_IN_WRITE);
        }
    }
}

void holdListingWriter()
{
    if (!running.load())
        return;
    if (endingHasBegun()) {
        held.store(HELD_FOR_GOOD);
    } else {
        int free = FREE;
        if (held.compare_exchange_strong(free, HELD_FOR_STOP))
            heldAtContinued = continuedCount;
    }
    // The writer's own fault does not wait for itself.
    if (static_cast<pid_t>(gettid()) == writerTid.load())
        return;
    const timespec step = {0, 20 * 1000};
    while (inWrite.load())
        nanosleep(&step, nullptr);
}
