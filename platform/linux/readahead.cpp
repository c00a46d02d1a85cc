// The read-ahead: the workers, their queue and window, and the hand-over of
// parked readings to the walk.
//
// The queue holds directories whose subdirectories are still to be started,
// ordered by where their next one comes in the walk's order: the workers
// read what the walk is about to enter. What they park is bounded in bytes,
// in readings and in descriptors; when the window is full they wait until
// the walk has taken a good part of it. The walk never waits for a
// directory that no worker has begun: it reads that one itself.
//
// A node's descriptor stays open while a subdirectory is still to be opened
// below it, or while it is parked or a level of the walk uses it, and is
// closed by whoever lets go of it last; a node is freed once the walk has
// left it and nothing holds it. All that is under one lock, never held
// across a system call. The walk's own path is kept off the lock: it takes
// a parked reading with one atomic step, hands what it leaves over in
// batches, and leaves the closing of descriptors to the workers.
#include "platform/linux/readahead.h"

#include "platform/console.h"
#include "platform/linux/stdfds.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// The window ahead of the walk. A parked reading of the bench's trees takes
// a few hundred bytes; one of 100,000 entries takes 1.3 MiB.
const size_t WINDOW_BYTES = 16u << 20;
const size_t WINDOW_READINGS = 8192;
// Threads in all (the walk's and the workers'), unless VEXIL_THREADS says:
// as many as there are processors, at most 8, while the readings come from
// memory (more only contend for the kernel's tables); up to 32 once they
// are seen to wait for the disk, which serves many requests at once.
const int DEFAULT_THREADS = 8;
const int DEFAULT_THREADS_ON_DISK = 32;
const int MOST_THREADS = 64;
// Waits this long for a worker's reading, this many times, and the walk
// counts the tree as one on the disk: from memory a reading takes some
// microseconds.
const auto DISK_WAIT = std::chrono::microseconds(500);
const int WAITS_ON_DISK = 8;
const long MOST_DESCRIPTORS = 1024;
// A worker is not recursive: its stack holds one reading's frames.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const size_t WORKER_STACK = 4u << 20;
#else
const size_t WORKER_STACK = 512u << 10;
#endif
// How long the walk waits for a worker's reading before the console passes
// on what it holds, so that the status line shows while the wait lasts.
const auto SHORT_WAIT = std::chrono::milliseconds(2);
// How long the walk waits for a reading begun before it sleeps: about 50
// microseconds (on one processor it never does: the reader could not run).
const int SPINS = 2000;
int spins;

inline void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// What the walk leaves, handed over to the workers this many at a time,
// when the lock is free at once; the walk waits for it only when it holds
// RETIRE_ROOM. (A thread that waits for a lock sleeps, and waking it takes
// longer than many directories.)
const int RETIRE_BATCH = 64;
const int RETIRE_ROOM = 4096;

enum RetireKind : uint8_t { RETIRE_DESCRIPTOR, RETIRE_NODE };
struct Retired {
    Node* node;
    RetireKind kind;
};

// Never destroyed: workers may still run while the process ends.
struct Shared {
    std::mutex lock;
    std::condition_variable work;   // the workers': work, or room in the window
    std::condition_variable parked; // the walk's: the reading it waits for is done
    std::vector<Node*> queue;       // a heap: the next in the walk's order on top
    std::vector<int> toClose;       // descriptors the walk let go of
    std::vector<Retired> retired; // what the walk left, for a worker to settle
    // The window; the walk takes from it unlocked. Lines of their own: the
    // workers add to it all the time, and the walk looks at `full` at
    // every directory.
    alignas(64) std::atomic<size_t> windowBytes{0};
    std::atomic<size_t> windowReadings{0};
    std::atomic<size_t> reserved{0};  // directories being read
    alignas(64) std::atomic<bool> full{false}; // workers wait for the window to empty
    alignas(64) char end;
    // Descriptors of nodes really open, counted up before they are opened
    // and down once closed; the workers open none beyond the budget.
    std::atomic<int> nodeFds{0};
    int fdBudget = 0;
    bool keyKnown = false;
    char key[KEY_LENGTH] = {};
    const Node* awaited = nullptr;  // the reading the walk waits for
    int workersWaiting = 0;
    uint64_t pushes = 0;            // ties in rank go to the latest
};
Shared& shared = *new Shared;

bool on;
pthread_t walkThread;
int workersStarted;
int workersOnDisk; // the workers the default brings on once reading waits for the disk
int slowWaits;

// ---- settings

// The threads VEXIL_THREADS asks for, or 0 for the default.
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

// Descriptors the parked readings may hold: what the limit leaves beside
// the levels' own (at most half of it past the first eight) and a few spare.
int descriptorBudget()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    long most = limit.rlim_cur == RLIM_INFINITY ? 2 * MOST_DESCRIPTORS : static_cast<long>(limit.rlim_cur);
    long room = (most - 8) / 2 - 2;
    return static_cast<int>(room < 0 ? 0 : room > MOST_DESCRIPTORS ? MOST_DESCRIPTORS : room);
}

// Under a limit on the address space each thread's stack and heap arena
// would come out of the walk's room: the walk reads alone.
bool addressSpaceLimited()
{
    rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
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

bool onWalk()
{
    return pthread_equal(pthread_self(), walkThread);
}

// ---- entries

bool isChildName(const char* name, size_t length, unsigned char type)
{
    if ((type != DT_DIR && type != DT_UNKNOWN) || isDotOrDotDot(name, length))
        return false;
    // The walk does not enter a name that a backslash would split.
    return memchr(name, '\\', length) == nullptr;
}

unsigned char typeOfMode(mode_t mode)
{
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    if (S_ISCHR(mode)) return DT_CHR;
    if (S_ISBLK(mode)) return DT_BLK;
    if (S_ISFIFO(mode)) return DT_FIFO;
    if (S_ISSOCK(mode)) return DT_SOCK;
    return DT_UNKNOWN;
}

// A subdirectory's slot: null until started, its node, then GONE once that
// is freed.
Node goneNode;
Node* const GONE = &goneNode;

bool isLive(const Node* c)
{
    return c && c != GONE;
}

// The slots are read by the walk unlocked, and written under the lock.
Node* slot(Node* parent, size_t i)
{
    return std::atomic_ref<Node*>(parent->children[i]).load(std::memory_order_acquire);
}

void setSlot(Node* parent, size_t i, Node* n)
{
    std::atomic_ref<Node*>(parent->children[i]).store(n, std::memory_order_release);
}

// ---- descriptors

// Let go of under the lock, closed once it is released: a worker's own at
// once, the walk's by the next worker, so that the walk makes no call for it.
thread_local int pendingFds[64];
thread_local int pendingCount;

void closeLater(int fd)
{
    if (onWalk()) {
        shared.toClose.push_back(fd);
        if (shared.toClose.size() >= 32 && shared.workersWaiting)
            shared.work.notify_one();
    }
    else if (pendingCount < 64) {
        pendingFds[pendingCount++] = fd;
    } else {
        close(fd);
        shared.nodeFds.fetch_sub(1);
    }
}

// Called with the lock held: the walk's descriptors become this worker's.
void takeWalksClosing()
{
    while (!shared.toClose.empty() && pendingCount < 64) {
        pendingFds[pendingCount++] = shared.toClose.back();
        shared.toClose.pop_back();
    }
}

// Nodes unlinked under the lock, freed once it is released. The lists a
// worker keeps under the lock have their room from the start, so that it
// never allocates there: what does not fit is done at once instead.
const size_t UNLINKED_ROOM = 256;
const size_t DROP_ROOM = 4096;
thread_local std::vector<Node*> unlinked;

void checkRoom();

// What was let go of under the lock, once it is released.
void finishUnlocked()
{
    bool closed = pendingCount > 0;
    while (pendingCount > 0) {
        close(pendingFds[--pendingCount]);
        shared.nodeFds.fetch_sub(1);
    }
    // Workers waiting for descriptors may go on.
    if (closed && shared.full.load()) {
        std::lock_guard<std::mutex> hold(shared.lock);
        checkRoom();
    }
    for (Node* n : unlinked)
        delete n;
    unlinked.clear();
}

// ---- the queue and the window, under the lock

// Where subdirectory `i` of `n` comes: after `n` itself, in order.
long double childRank(const Node* n, size_t i)
{
    long double share = (n->rankEnd - n->rank) / static_cast<long double>(n->children.size() + 1);
    return n->rank + share * static_cast<long double>(i + 1);
}

// Heap order: the smallest rank on top; in a very deep tree ranks run out
// of precision and tie, and then the latest queued goes first, depth first.
bool later(const Node* a, const Node* b)
{
    return a->queueRank != b->queueRank ? a->queueRank > b->queueRank : a->queuedAt < b->queuedAt;
}

// The queue has its room from the start (readAheadOn). A directory that
// finds it full has its subdirectories left for the walk to read.
const size_t QUEUE_ROOM = 8192;

void enqueue(Node* n)
{
    if (!onWalk() && shared.queue.size() == shared.queue.capacity())
        return;
    n->inQueue = true;
    n->queueRank = childRank(n, n->nextToStart); // fixed while queued, as a heap needs
    n->queuedAt = ++shared.pushes;
    shared.queue.push_back(n);
    std::push_heap(shared.queue.begin(), shared.queue.end(), later);
}

Node* dequeue()
{
    std::pop_heap(shared.queue.begin(), shared.queue.end(), later);
    Node* n = shared.queue.back();
    shared.queue.pop_back();
    n->inQueue = false;
    return n;
}

// Workers woken for `count` new subdirectories, no more.
void wakeFor(size_t count)
{
    if (shared.full.load())
        return;
    size_t n = std::min<size_t>(count, static_cast<size_t>(shared.workersWaiting));
    for (size_t i = 0; i < n; i++)
        shared.work.notify_one();
}

bool windowFull()
{
    return shared.windowBytes.load() + shared.reserved.load() >= WINDOW_BYTES
        || shared.windowReadings.load() >= WINDOW_READINGS
        || shared.nodeFds.load() >= shared.fdBudget;
}

// The workers that wait for room go on once a quarter of the window is
// free again: woken one reading at a time, they would wake for nothing.
void checkRoom()
{
    if (shared.full.load() && shared.windowBytes.load() < WINDOW_BYTES * 3 / 4
        && shared.windowReadings.load() < WINDOW_READINGS * 3 / 4
        && shared.nodeFds.load() < shared.fdBudget - shared.fdBudget / 4) {
        shared.full.store(false);
        shared.work.notify_all();
    }
}

// A parked reading leaves the window (dropped, or taken by the walk).
void leavePark(Node* n)
{
    shared.windowBytes.fetch_sub(n->bytes);
    shared.windowReadings.fetch_sub(1);
}

// The walk's takings, given back to the window a few at a time: the
// workers need not see each one at once, unless they wait for room.
const int TAKEN_BATCH = 16;
size_t takenBytes;
int takenReadings;

void giveBackTaken()
{
    shared.windowBytes.fetch_sub(takenBytes);
    shared.windowReadings.fetch_sub(static_cast<size_t>(takenReadings));
    takenBytes = 0;
    takenReadings = 0;
}

// ---- holding and freeing, under the lock

void freeIfUnheld(Node* n)
{
    uint8_t state = n->state.load(std::memory_order_relaxed);
    if (!n->dropped || state == NODE_READING || n->inQueue || n->holds > 0)
        return;
    if (state == NODE_PARKED)
        leavePark(n);
    if (n->parent)
        setSlot(n->parent, n->index, GONE);
    for (Node* c : n->children)
        if (isLive(c))
            c->parent = nullptr;
    if (onWalk() || unlinked.size() < unlinked.capacity())
        unlinked.push_back(n);
    else
        delete n;
}

// Closes what nothing holds any more, and frees the node when it may.
void settle(Node* n)
{
    if (n->holds == 0 && n->fd >= 0) {
        closeLater(n->fd);
        n->fd = -1;
    }
    freeIfUnheld(n);
}

void unhold(Node* n)
{
    n->holds--;
    settle(n);
}

// The subdirectories of `n` that no one started will not be: their holds
// on n's descriptor go.
void stopStarting(Node* n)
{
    size_t end = n->children.size();
    int unstarted = 0;
    for (size_t i = n->nextToStart; i < end; i++)
        if (!n->children[i])
            unstarted++;
    n->nextToStart = end;
    n->holds -= unstarted;
}

thread_local std::vector<Node*> pending; // dropTree's list

// Drops `n` itself; what lies below it goes on the list, or is dropped at
// once when the list has no room.
void dropOne(Node* n)
{
    n->dropped = true;
    uint8_t state = n->state.load(std::memory_order_relaxed);
    if (state == NODE_READING)
        return; // its worker sees it dropped when the reading is done
    stopStarting(n);
    for (Node* c : n->children) {
        if (!isLive(c) || c->dropped)
            continue;
        if (onWalk() || pending.size() < pending.capacity())
            pending.push_back(c);
        else
            dropOne(c); // beyond the list's room: rare, and shallow
    }
    if (state == NODE_PARKED)
        unhold(n); // the parked reading's own hold; may free n
    else
        settle(n);
}

// Nobody will take `top` or anything below it. Gone through with a list:
// what was read ahead below it may be thousands of levels deep.
void dropTree(Node* top)
{
    dropOne(top);
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        if (!n->dropped)
            dropOne(n);
    }
}

// ---- what the walk leaves, in batches

// The walk's own, not yet handed over.
Retired retiring[RETIRE_ROOM];
int retiringCount;

// Under the lock: the walk's batch handed over, for a worker to settle.
void handOverRetiring()
{
    shared.retired.insert(shared.retired.end(), retiring, retiring + retiringCount);
    retiringCount = 0;
    if (shared.workersWaiting)
        shared.work.notify_one();
}

// Under the lock, on a worker: what the walk left is let go of.
void settleRetired()
{
    for (const Retired& r : shared.retired) {
        if (r.kind == RETIRE_DESCRIPTOR)
            unhold(r.node);
        else
            dropTree(r.node);
    }
    shared.retired.clear();
}

void retire(Node* n, RetireKind kind)
{
    if (retiringCount == RETIRE_ROOM) {
        std::lock_guard<std::mutex> hold(shared.lock);
        handOverRetiring();
    } else if (retiringCount >= RETIRE_BATCH || (retiringCount > 0 && shared.full.load())) {
        std::unique_lock<std::mutex> hold(shared.lock, std::try_to_lock);
        if (hold.owns_lock())
            handOverRetiring();
    }
    retiring[retiringCount++] = {n, kind};
}

// ---- the workers

// Room in the window for a directory about to be read, counted at the size
// the host gives it (which its packed reading does not exceed by much) while
// it is read. A large one that does not fit is left to the walk, which
// reads it itself when it comes to it; small ones always go on, so that the
// window is overrun by no more than a small reading for each worker.
bool reserve(size_t want)
{
    size_t before = shared.reserved.fetch_add(want);
    if (want < static_cast<size_t>(LARGE_DIRECTORY) || shared.windowBytes.load() + before + want <= WINDOW_BYTES
        || (before == 0 && shared.windowReadings.load() == 0))
        return true;
    shared.reserved.fetch_sub(want);
    return false;
}

// A subdirectory to start: the next one in the walk's order, while the
// window has room.
bool nextWork(Node*& parent, size_t& index, const char*& name)
{
    auto& q = shared.queue;
    while (!q.empty()) {
        if (shared.full.load())
            return false;
        if (windowFull()) {
            // Set before the window is looked at again, as the walk frees
            // room before it looks at `full`: one of the two sees the other.
            shared.full.store(true);
            if (windowFull())
                return false;
            shared.full.store(false);
        }
        Node* p = dequeue();
        size_t end = p->children.size();
        PackedEntry e;
        while (p->nextToStart < end && p->children[p->nextToStart]) {
            p->nextToStart++;
            p->nextStartAt = nextEntry(p->childNames, p->nextStartAt, e);
        }
        if (p->nextToStart == end) {
            freeIfUnheld(p);
            continue;
        }
        parent = p;
        index = p->nextToStart++;
        p->nextStartAt = nextEntry(p->childNames, p->nextStartAt, e);
        name = e.name;
        if (p->nextToStart < end)
            enqueue(p);
        return true;
    }
    return false;
}

// Reads the directory open as `fd` into `n`: its entries, the kinds the
// host left unknown, the records of the entries matching `key` (when
// `withRecords`), and the names of its subdirectories; `st` is its status.
// Throws std::bad_alloc when memory runs out.
bool readInto(Node* n, int fd, const struct stat& st, bool withRecords, const char key[KEY_LENGTH])
{
    n->mtime = st.st_mtim;
    readDirectory(fd, true, n->entries);
    EntryList& list = n->entries;
    bool takesAll = withRecords && memcmp(key, "???????????", KEY_LENGTH) == 0;
    list.holdsDirectories = false;
    for (size_t at = 0; at < list.end;) {
        PackedEntry e;
        size_t next = nextEntry(list, at, e);
        bool match = withRecords && (takesAll || matchesKey(key, e.name, e.length));
        unsigned char type = e.type;
        if (type == DT_UNKNOWN || match) {
            struct stat es;
            bool ok = fstatat(fd, e.name, &es, AT_SYMLINK_NOFOLLOW) == 0;
            if (ok && type == DT_UNKNOWN) {
                type = typeOfMode(es.st_mode);
                setEntryType(list, at, type);
            }
            if (match)
                n->records.push_back({static_cast<uint32_t>(at),
                                      ok ? static_cast<int64_t>(es.st_mtim.tv_sec) : 0,
                                      ok ? static_cast<uint64_t>(es.st_size) : 0,
                                      ok ? static_cast<uint32_t>(es.st_mode) : 0u, ok});
        }
        if (isChildName(e.name, e.length, type)) {
            list.holdsDirectories = true;
            appendEntry(n->childNames, e.name, e.length, type);
            n->children.push_back(nullptr);
        }
        at = next;
    }
    n->hasRecords = withRecords;
    memcpy(n->key, key, KEY_LENGTH);
    n->bytes = sizeof(Node) + n->entries.bytes.capacity() + n->childNames.bytes.capacity()
             + n->records.capacity() * sizeof(Record) + n->children.capacity() * sizeof(Node*);
    return true;
}

// A worker's reading is done, `fd` open or -1: parked, or given up when it
// failed or the walk no longer wants it.
void park(Node* n, int fd, bool read)
{
    if (read && !n->dropped) {
        // Kept open for its subdirectories and for the walk, which checks
        // by it that the reading is still fresh.
        n->fd = fd;
        n->holds = 1 + static_cast<int>(n->children.size());
        shared.windowBytes.fetch_add(n->bytes);
        shared.windowReadings.fetch_add(1);
        n->state.store(NODE_PARKED, std::memory_order_release);
        if (!n->children.empty()) {
            enqueue(n);
            wakeFor(n->children.size());
        }
    } else {
        if (fd >= 0)
            closeLater(fd);
        n->children.clear();
        n->state.store(NODE_SKIPPED, std::memory_order_release);
        freeIfUnheld(n);
    }
    if (shared.awaited == n)
        shared.parked.notify_one();
}

void* work(void*)
{
    pthread_setname_np(pthread_self(), "vexil-reader");
    try {
        unlinked.reserve(UNLINKED_ROOM);
        pending.reserve(DROP_ROOM);
    } catch (const std::bad_alloc&) {
        return nullptr; // one worker fewer
    }
    std::unique_lock<std::mutex> hold(shared.lock);
    for (;;) {
        // Made unlocked, before a subdirectory is picked. Out of memory,
        // the worker waits, and what it would have read the walk reads.
        hold.unlock();
        finishUnlocked();
        Node* n = new (std::nothrow) Node;
        hold.lock();
        if (!n) {
            shared.work.wait_for(hold, std::chrono::milliseconds(10));
            continue;
        }
        Node* parent;
        size_t index;
        const char* name;
        settleRetired();
        while (!nextWork(parent, index, name)) {
            takeWalksClosing();
            if (!shared.retired.empty()) {
                settleRetired();
                continue;
            }
            if (pendingCount > 0 || !unlinked.empty()) {
                hold.unlock();
                finishUnlocked();
                hold.lock();
                continue;
            }
            shared.workersWaiting++;
            shared.work.wait(hold);
            shared.workersWaiting--;
        }
        n->parent = parent;
        n->index = static_cast<uint32_t>(index);
        n->state.store(NODE_READING, std::memory_order_relaxed);
        n->rank = childRank(parent, index);
        n->rankEnd = childRank(parent, index + 1);
        setSlot(parent, index, n);
        bool withRecords = shared.keyKnown;
        char key[KEY_LENGTH];
        memcpy(key, shared.key, KEY_LENGTH);
        int dirFd = parent->fd;
        shared.nodeFds.fetch_add(1);
        takeWalksClosing();

        hold.unlock();
        finishUnlocked();
        int fd = keepOffStandard(
            openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        bool read = false;
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) {
            size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
            if (reserve(want)) {
                try {
                    read = readInto(n, fd, st, withRecords, key);
                } catch (const std::bad_alloc&) {
                    n->entries = EntryList();
                    n->records = std::vector<Record>();
                    n->childNames = EntryList();
                    n->children = std::vector<Node*>();
                }
                shared.reserved.fetch_sub(want);
            }
        }
        if (fd < 0)
            shared.nodeFds.fetch_sub(1);
        hold.lock();
        unhold(parent); // opened below it: its hold for this one goes
        park(n, fd, read);
    }
}

// Starts workers up to `count` in all.
void startWorkers(int count)
{
    // Every signal blocked: the workers inherit the mask, and signals are
    // the signal thread's and the walk's.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WORKER_STACK);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    while (workersStarted < count) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, work, nullptr) != 0)
            break; // fewer workers, or none: the walk reads what they do not
        workersStarted++;
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    on = workersStarted > 0;
}

}  // namespace

// The file pattern as the argument gives it (what follows its last
// separator), so that the first readings ahead, made before the walk's
// first listing, carry records too. Should the walk's own pattern come out
// otherwise, setFileKey puts it right, and records read for the guess are
// never used.
void guessFileKey()
{
    if (argumentCount() != 1)
        return;
    const char* text;
    unsigned length;
    argumentText(0, text, length);
    unsigned start = length;
    while (start > 0 && text[start - 1] != '\\' && text[start - 1] != '/' && text[start - 1] != ':')
        start--;
    makePatternKey(text + start, length - start, shared.key);
    shared.keyKnown = true;
}

bool readAheadOn()
{
    static bool decided;
    if (!decided) {
        decided = true;
        walkThread = pthread_self();
        int threads = threadsWanted();
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        if (threads == 0) {
            threads = online < 2 ? 2 : online < DEFAULT_THREADS ? static_cast<int>(online) : DEFAULT_THREADS;
            workersOnDisk = DEFAULT_THREADS_ON_DISK - 1;
        }
        spins = online > 1 ? SPINS : 0;
        shared.fdBudget = descriptorBudget();
        shared.queue.reserve(QUEUE_ROOM);
        guessFileKey();
        if (threads > 1 && shared.fdBudget > 0 && !addressSpaceLimited() && !standardClosed())
            startWorkers(threads - 1);
    }
    return on;
}

void setFileKey(const char key[KEY_LENGTH])
{
    std::lock_guard<std::mutex> hold(shared.lock);
    memcpy(shared.key, key, KEY_LENGTH);
    shared.keyKnown = true;
}

Node* queueReading(Node* node, int fd, const EntryList& entries, bool& fdShared)
{
    fdShared = false;
    if (node && (node->fd >= 0 || node->inQueue))
        node = renewNode(node); // still bound to an earlier reading
    if (!node)
        node = new Node;
    EntryList& names = node->childNames;
    names.end = 0;
    node->children.clear();
    for (size_t at = 0; at < entries.end;) {
        PackedEntry e;
        at = nextEntry(entries, at, e);
        if (isChildName(e.name, e.length, e.type)) {
            appendEntry(names, e.name, e.length, e.type);
            node->children.push_back(nullptr);
        }
    }
    node->nextToEnter = 0;
    node->nextToEnterIndex = 0;
    if (node->children.empty())
        return node;
    std::lock_guard<std::mutex> hold(shared.lock);
    handOverRetiring();
    // Past the budget the level keeps its descriptor, and the walk reads
    // what lies below itself.
    if (shared.nodeFds.load() >= shared.fdBudget) {
        names.end = 0;
        node->children.clear();
        return node;
    }
    node->nextToStart = 0;
    node->nextStartAt = 0;
    node->fd = fd;
    node->holds = 1 + static_cast<int>(node->children.size());
    shared.nodeFds.fetch_add(1);
    enqueue(node);
    wakeFor(node->children.size());
    fdShared = true;
    return node;
}

bool findChild(Node* parent, const char* name, size_t length, size_t& index)
{
    const EntryList& names = parent->childNames;
    size_t at = parent->nextToEnter;
    for (size_t i = parent->nextToEnterIndex; at < names.end; i++) {
        PackedEntry e;
        at = nextEntry(names, at, e);
        if (e.length == length && memcmp(e.name, name, length) == 0) {
            index = i;
            parent->nextToEnter = at;
            parent->nextToEnterIndex = i + 1;
            return true;
        }
    }
    return false;
}

Node* takeChild(Node* parent, size_t index, void (*beforeWait)())
{
    // The common case, unlocked: parked, and only the walk moves a parked
    // reading on. A reading from memory takes some microseconds: one begun
    // is waited for awhile here, as a sleep and a wake-up would take longer.
    Node* n = slot(parent, index);
    uint8_t state = isLive(n) ? n->state.load(std::memory_order_acquire) : uint8_t{NODE_QUEUED};
    for (int i = 0; state == NODE_READING && i < spins; i++) {
        spinPause();
        state = n->state.load(std::memory_order_acquire);
    }
    if (state == NODE_PARKED) {
        n->state.store(NODE_TAKEN, std::memory_order_relaxed);
        takenBytes += n->bytes;
        if (++takenReadings >= TAKEN_BATCH) {
            giveBackTaken();
            if (shared.full.load()) {
                std::unique_lock<std::mutex> hold(shared.lock, std::try_to_lock);
                if (hold.owns_lock())
                    checkRoom(); // else whoever holds it looks soon enough
            }
        }
        return n;
    }
    Node* fresh = new Node; // before the lock: running out ends the run here
    giveBackTaken();
    std::unique_lock<std::mutex> hold(shared.lock);
    handOverRetiring();
    n = parent->children[index];
    if (!isLive(n)) {
        // No worker began it: the walk reads it itself, and it holds the
        // parent's descriptor no longer.
        n = fresh;
        n->parent = parent;
        n->index = static_cast<uint32_t>(index);
        n->rank = childRank(parent, index);
        n->rankEnd = childRank(parent, index + 1);
        bool unstarted = !parent->children[index];
        setSlot(parent, index, n);
        if (unstarted)
            unhold(parent);
        hold.unlock();
        finishUnlocked();
        return n;
    }
    delete fresh;
    auto done = [n] { return n->state.load(std::memory_order_relaxed) != NODE_READING; };
    if (!done()) {
        shared.awaited = n;
        auto start = std::chrono::steady_clock::now();
        if (!shared.parked.wait_for(hold, SHORT_WAIT, done)) {
            hold.unlock();
            beforeWait();
            hold.lock();
            shared.parked.wait(hold, done);
        }
        shared.awaited = nullptr;
        if (workersOnDisk > workersStarted && std::chrono::steady_clock::now() - start > DISK_WAIT
            && ++slowWaits == WAITS_ON_DISK) {
            hold.unlock();
            startWorkers(workersOnDisk);
            hold.lock();
        }
    }
    if (n->state.load(std::memory_order_relaxed) == NODE_PARKED) {
        n->state.store(NODE_TAKEN, std::memory_order_relaxed);
        leavePark(n);
        checkRoom();
    } else {
        n->state.store(NODE_OWN, std::memory_order_relaxed);
    }
    hold.unlock();
    finishUnlocked();
    return n;
}

Node* renewNode(Node* old)
{
    Node* n = new Node;
    std::unique_lock<std::mutex> hold(shared.lock);
    handOverRetiring();
    n->parent = old->parent;
    n->index = old->index;
    n->rank = old->rank;
    n->rankEnd = old->rankEnd;
    if (old->parent) {
        setSlot(old->parent, old->index, n);
        old->parent = nullptr;
    }
    if (old->state.load(std::memory_order_relaxed) == NODE_TAKEN && old->fd >= 0)
        old->holds--; // the walk's, which it never used
    dropTree(old);
    hold.unlock();
    finishUnlocked();
    return n;
}

void letGoOfDescriptors()
{
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        handOverRetiring();
        settleRetired();
        fds.swap(shared.toClose);
    }
    for (int fd : fds) {
        close(fd);
        shared.nodeFds.fetch_sub(1);
    }
    finishUnlocked();
    std::lock_guard<std::mutex> hold(shared.lock);
    checkRoom();
}

void releaseDescriptor(Node* node)
{
    retire(node, RETIRE_DESCRIPTOR);
}

void leaveNode(Node* node)
{
    retire(node, RETIRE_NODE);
}
