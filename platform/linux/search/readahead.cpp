// The read-ahead's walk side (readahead.h): the tree of directories known
// ahead, the order in which their readings are asked for, the descriptors
// and their budget. Every procedure here runs on the walk's thread; the
// workers and their queue are readqueue.cpp's, a worker's reading is
// reading.cpp's.
#include "platform/linux/search/readahead.h"

#include "platform/linux/run/check.h"
#include "platform/linux/search/budget.h"
#include "platform/linux/search/levels.h"
#include "platform/linux/search/processors.h"
#include "platform/linux/search/readqueue.h"
#include "platform/linux/search/threadpolicy.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

enum NodeState : uint8_t {
    NODE_ASKED,
    NODE_PARKED,
    NODE_FAILED,
    NODE_OWN,
    NODE_TAKEN,
};

// A directory known ahead. Every field is the walk's thread's: no worker
// ever sees a node (a request carries one only as an opaque owner).
struct Node {
    // Where it stands in the tree: its parent (null at a root, or once the
    // parent is freed) and its place among the parent's subdirectories.
    Node* parent = nullptr;
    uint32_t index = 0;
    NodeState state = NODE_OWN;
    bool left = false;       // the walk is done with it
    bool inFrontier = false; // in the heap of nodes with subdirectories to ask
    bool ahead = false;      // its subdirectories may be read ahead
    // Its request while a worker may have it, and the node whose
    // descriptor that request reads below (null once the walk took the
    // request over before any worker began it).
    Request* request = nullptr;
    Node* below = nullptr;
    // Its directory's descriptor (-1 when closed) and what holds it open:
    // one per request in flight below it, one while a level uses it.
    int fd = -1;
    int pins = 0;
    dev_t dev = 0;
    // While PARKED, the request that read it, kept with its reading: a
    // node of every level of a deep walk holds no room for one.
    Request* parked = nullptr;
    // The subdirectories, in the walk's order: their names, and the node of
    // each once asked or entered.
    EntryList childNames;
    std::vector<Node*> children;
    size_t nextToAsk = 0;   // the asking's place, as an index
    size_t nextAskAt = 0;   // and in childNames, bytes
    size_t nextToEnter = 0; // the walk's place (in childNames, bytes)
    size_t nextToEnterIndex = 0;
    // Where it comes in the walk's order: the node at `rank`, all below it
    // up to `rankEnd`, shared out among its subdirectories.
    long double rank = 0, rankEnd = 1;
    long double heapRank = 0; // fixed while in the heap
    uint64_t heapOrder = 0;
};

namespace {

// The walk's state; no other thread touches any of it.

// Requests in flight, a few per worker: enough that none runs dry between
// two of the walk's collections, few enough that the order stays the walk's.
const int ASKED_PER_WORKER = 6;
// Parked readings at most, besides the window's bytes.
const size_t MOST_PARKED = 8192;
// How long the walk waits for a reading a worker has begun, while the tree
// is read from memory, before it reads the directory itself: a few
// readings' time.
const int64_t WORKER_PATIENCE_NS = 100 * 1000;
// The walk watches one in this many of its own readings for device waits.
const unsigned SAMPLE_EVERY = 16;
// The walk that reached nearly all of its last 32 subdirectories before
// their readings were done (from memory) goes where nothing can be read
// ahead of it, down a chain: it reads alone for a while, at first for
// PAUSE_FIRST of its own readings, twice as long each time it comes to that
// again, at most PAUSE_MOST; once it mostly finds the readings done, from
// PAUSE_FIRST again.
const int CAUGHT_UP_MOST = 28; // of the last 32
const int CAUGHT_UP_FEW = 8;   // of the last 32
const unsigned PAUSE_FIRST = 64;
const unsigned PAUSE_MOST = 8192;

bool decided;
bool on;
bool byDefault; // the thread count is the default's, which may grow
int processors;
int deviceWaits;
unsigned ownReadings;
bool keyKnown;
char key[KEY_LENGTH];
bool startKnown;
dev_t startDev;   // the start directory's file system: read ahead always
bool startRemote; // that file system is not a local disk's

uint32_t caughtUp;   // of the last 32 subdirectories, those reached first
int takesSincePause; // subdirectories taken or read since the last pause
unsigned pauseLeft;  // the walk's own readings still to make alone
unsigned pauseNext = PAUSE_FIRST;

int inFlight; // requests submitted and not yet collected
size_t parkedCount;
size_t alive; // nodes not yet freed
size_t taken; // readings the walk took from the workers
int fdsHeld;  // descriptors open or about to be: the read-ahead's counter in budget.h

bool budgetSpent; // asking waits for a quarter of the budget to come back
int closesInFlight;
Request* spare;   // requests to use again
Request* closing; // descriptors to close, not yet submitted

std::vector<Node*> frontier; // heap: the next subdirectory to ask on top
uint64_t heapPushes;
std::vector<Node*> dropping; // leaveNode's list

// A subdirectory's slot: null until asked or entered, its node, then GONE
// once that is freed (so that it is never asked for again).
Node goneNode;
Node* const GONE = &goneNode;

// ---- settings

// Whether the walk stops waiting for a worker's reading after a moment:
// not when the readings wait for the device (a disk, or the server of the
// start directory's mount), where the walk's own reading would wait as long
// and ask the device once more. A wait or two may be a page of the program
// or a moment's sleep: the tree counts as on the disk once the default
// would grow for it.
bool givesUpOnWorkers()
{
    return !startRemote && deviceWaits < WAITS_ON_DISK;
}

// Starts workers up to `threads` in all (the walk is one of them).
void startThreads(int threads)
{
    on = startWorkers(threads - 1) > 0;
    // The walk spins for a reading under way only when the worker has a
    // processor of its own meanwhile.
    setSpinning(on && processors > workersRunning());
}

// ---- nodes

// Freed nodes kept to serve again, with the room of their lists: the walk
// makes and frees one for nearly every directory. Linked through `parent`.
const size_t SPARE_NODES = 1024;
const size_t SPARE_NAMES_ROOM = 4096;
Node* spareNodes;
size_t spareCount;

void freeNode(Node* n)
{
    // No request in flight below it reads a name in its childNames.
    VEXIL_ASSERT(!n->parked && !n->request && n->pins == 0);
    alive--;
    if (spareCount == SPARE_NODES || n->childNames.bytes.capacity() > SPARE_NAMES_ROOM) {
        delete n;
        return;
    }
    EntryList names = static_cast<EntryList&&>(n->childNames);
    std::vector<Node*> children = static_cast<std::vector<Node*>&&>(n->children);
    names.end = 0;
    names.holdsDirectories = false;
    children.clear();
    *n = Node();
    n->childNames = static_cast<EntryList&&>(names);
    n->children = static_cast<std::vector<Node*>&&>(children);
    n->parent = spareNodes;
    spareNodes = n;
    spareCount++;
}

Node* newNode(Node* parent, size_t index, NodeState state)
{
    Node* n = spareNodes;
    if (n) {
        spareNodes = n->parent;
        spareCount--;
    } else {
        n = new Node;
    }
    alive++;
    n->parent = parent;
    n->index = static_cast<uint32_t>(index);
    n->state = state;
    if (parent) {
        long double share = (parent->rankEnd - parent->rank)
            / static_cast<long double>(parent->children.size() + 1);
        n->rank = parent->rank + share * static_cast<long double>(index + 1);
        n->rankEnd = n->rank + share;
        n->dev = parent->dev;
        n->ahead = parent->ahead;
    }
    return n;
}

// Lists of readings the walk is done with, kept to serve the next
// requests: a reading's memory goes round between the workers and the walk
// and is seldom allocated or freed. (A list a worker allocated and the walk
// freed would take the lock of that worker's heap arena, against the
// worker's own allocations.)
const size_t SPARE_READINGS = 256;
const size_t SPARE_LIST_ROOM = 64 * 1024;    // bytes a kept list may hold
const size_t SPARE_READINGS_ROOM = 2u << 20; // and all of them
std::vector<Reading> spareReadings;
size_t spareReadingsRoom;

Request* newRequest(RequestKind kind)
{
    Request* r = spare;
    if (r)
        spare = r->next;
    else
        r = new Request;
    if (kind == REQUEST_READ && r->reading.entries.bytes.capacity() == 0
        && !spareReadings.empty()) {
        r->reading = static_cast<Reading&&>(spareReadings.back());
        spareReadings.pop_back();
        spareReadingsRoom -= readingRoom(r->reading);
    }
    r->kind = kind;
    r->next = nullptr;
    r->fdCount = 0;
    r->owner = nullptr;
    r->taker.store(TAKER_NONE, std::memory_order_relaxed);
    r->outcome = READ_FAILED;
    r->blocked = false;
    r->reading.fd = -1;
    return r;
}

void recycle(Request* r)
{
    r->next = spare;
    spare = r;
}

void submitClosing();

// A descriptor the read-ahead let go of, closed by a worker with others;
// it counts in the budget until that request is back.
void closeLater(int fd)
{
    if (!closing)
        closing = newRequest(REQUEST_CLOSE);
    closing->fds[closing->fdCount++] = fd;
    if (closing->fdCount == CLOSE_BATCH)
        submitClosing();
}

// Whether `n`'s descriptor is still of use: a level or a request below it
// holds it, its parked reading will be a level's, or subdirectories are
// still to be asked below it.
bool fdNeeded(const Node* n)
{
    if (n->pins > 0 || (n->state == NODE_PARKED && !n->left))
        return true;
    return !n->left && n->inFrontier && n->nextToAsk < n->children.size();
}

void discardParked(Node* n)
{
    VEXIL_ASSERT(n->state == NODE_PARKED);
    Request* r = n->parked;
    n->parked = nullptr;
    windowRelease(r->reading.bytes);
    giveBackReading(r->reading);
    r->reading.fd = -1; // the node's own descriptor: closed as the node's
    recycle(r);
    parkedCount--;
    n->state = NODE_FAILED;
}

// Closes what `n` no longer needs, and frees it when nothing holds it.
void settle(Node* n)
{
    VEXIL_ASSERT(onWalkThread());
    if (n->fd >= 0 && !fdNeeded(n)) {
        closeLater(n->fd);
        n->fd = -1;
    }
    VEXIL_ASSERT(n->pins >= 0);
    if (!n->left || n->request || n->pins > 0 || n->inFrontier)
        return;
    VEXIL_ASSERT(n->fd < 0);
    if (n->state == NODE_PARKED)
        discardParked(n);
    if (n->parent)
        n->parent->children[n->index] = GONE;
    for (Node* c : n->children)
        if (c && c != GONE)
            c->parent = nullptr;
    freeNode(n);
}

// ---- the order of asking

bool later(const Node* a, const Node* b)
{
    return a->heapRank != b->heapRank ? a->heapRank > b->heapRank : a->heapOrder < b->heapOrder;
}

// Where subdirectory `i` of `n` comes in the walk's order.
long double childRank(const Node* n, size_t i)
{
    long double share = (n->rankEnd - n->rank) / static_cast<long double>(n->children.size() + 1);
    return n->rank + share * static_cast<long double>(i + 1);
}

// `n` goes into the heap by its next subdirectory to ask. In a very deep
// tree ranks run out of precision and tie; the latest then goes first,
// depth first.
void pushFrontier(Node* n)
{
    n->heapRank = childRank(n, n->nextToAsk);
    n->heapOrder = ++heapPushes;
    n->inFrontier = true;
    frontier.push_back(n);
    std::push_heap(frontier.begin(), frontier.end(), later);
}

Node* popFrontier()
{
    std::pop_heap(frontier.begin(), frontier.end(), later);
    Node* n = frontier.back();
    frontier.pop_back();
    n->inFrontier = false;
    return n;
}

// Moves `n`'s place among its subdirectories past those already asked or
// entered; false when none is left.
bool skipToUnasked(Node* n)
{
    PackedEntry e;
    while (n->nextToAsk < n->children.size() && n->children[n->nextToAsk]) {
        n->nextToAsk++;
        n->nextAskAt = nextEntry(n->childNames, n->nextAskAt, e);
    }
    return n->nextToAsk < n->children.size();
}

bool roomToAsk()
{
    return inFlight < ASKED_PER_WORKER * workersRunning() && windowUsed() < WINDOW_BYTES / 4 * 3
        && parkedCount < MOST_PARKED && fdsHeld < readingShare();
}

// Descriptors waiting to be closed go to the workers now.
void submitClosing()
{
    if (!closing)
        return;
    Request* r = closing;
    closing = nullptr;
    inFlight++;
    closesInFlight++;
    submitRequests(r, r, 1);
}

// Whether the budget of descriptors leaves room to ask. Once it is spent,
// asking waits until a quarter of it is back: one descriptor at a time
// would cost a submission (a lock round trip) for each.
bool budgetAllows()
{
    if (budgetSpent && fdsHeld < readingShare() - readingShare() / 4)
        budgetSpent = false;
    if (!budgetSpent && fdsHeld >= readingShare())
        budgetSpent = true;
    // With none being closed, what waits to be closed goes now, or the
    // budget would never come back.
    if (budgetSpent && closesInFlight == 0)
        submitClosing();
    return !budgetSpent;
}

// Asks for the next subdirectories in the walk's order while there is
// room, all in one submission. Once half of what may be in flight still
// is, the workers have enough to go on: asking again then would cost a
// lock round trip and a wake-up for a request or two.
void askMore()
{
    if (inFlight > ASKED_PER_WORKER * workersRunning() / 2 || !budgetAllows())
        return;
    Request* first = nullptr;
    Request* last = nullptr;
    int count = 0;
    while (!frontier.empty() && roomToAsk()) {
        Node* top = popFrontier();
        if (top->left || top->fd < 0 || !skipToUnasked(top)) {
            settle(top);
            continue;
        }
        size_t i = top->nextToAsk++;
        PackedEntry e;
        size_t at = top->nextAskAt;
        top->nextAskAt = nextEntry(top->childNames, at, e);
        VEXIL_ASSERT(top->fd >= 0 && !top->left);
        Node* c = newNode(top, i, NODE_ASKED);
        top->children[i] = c;
        Request* r = newRequest(REQUEST_READ);
        r->dirFd = top->fd;
        r->dev = top->dev;
        r->name = e.name;
        r->withRecords = keyKnown;
        memcpy(r->key, key, KEY_LENGTH);
        r->reading.confirm = !checksAreRoundTrips(top->dev);
        r->sample = byDefault && workersRunning() < DEFAULT_THREADS_ON_DISK - 1
            && (heapPushes & 7) == 0;
        r->owner = c;
        c->request = r;
        c->below = top;
        top->pins++;
        takeForReading(fdsHeld);
        fdsHeld++; // the descriptor the worker will open
        inFlight++;
        if (last)
            last->next = r;
        else
            first = r;
        last = r;
        count++;
        if (top->nextToAsk < top->children.size())
            pushFrontier(top);
        else
            settle(top);
    }
    submitRequests(first, last, count);
}

// ---- collecting

void grownForDisk()
{
    if (++deviceWaits == WAITS_ON_DISK && byDefault)
        startThreads(threadsOnDisk(startRemote));
}

// A request handed back: its reading parked at its node, or let go of.
void absorb(Request* r)
{
    inFlight--;
    if (r->kind == REQUEST_CLOSE) {
        fdsHeld -= r->fdCount;
        closesInFlight--;
        recycle(r);
        return;
    }
    Node* c = static_cast<Node*>(r->owner);
    Node* below = c->below; // null once the walk took it over unread
    VEXIL_ASSERT(c->request == r && (!below || below->pins > 0));
    c->request = nullptr;
    c->below = nullptr;
    if (below)
        below->pins--;
    if (r->blocked)
        grownForDisk();
    Reading& reading = r->reading;
    if (r->outcome == READ_DONE && c->state == NODE_ASKED && !c->left) {
        // Nothing was asked below it: no worker reads its childNames. (A
        // worker read it, so its parent's pin was held until now.)
        VEXIL_ASSERT(c->pins == 0 && below);
        c->state = NODE_PARKED;
        c->fd = reading.fd;
        c->dev = reading.dev;
        // Swapped, not moved: the room the node and the request held stays
        // for the next reading.
        c->childNames.bytes.swap(reading.children.bytes);
        c->childNames.end = reading.children.end;
        c->childNames.holdsDirectories = reading.children.holdsDirectories;
        reading.children.end = 0;
        c->parked = r;
        for (size_t at = 0; at < c->childNames.end;) {
            PackedEntry e;
            at = nextEntry(c->childNames, at, e);
            c->children.push_back(nullptr);
        }
        parkedCount++;
        if (!c->children.empty())
            pushFrontier(c);
        settle(below);
        return;
    }
    if (r->outcome == READ_DONE) {
        // Not wanted: its room goes back with its count, or to the spare
        // lists, which are bounded.
        windowRelease(reading.bytes);
        closeLater(reading.fd);
        giveBackReading(reading);
    } else {
        fdsHeld--; // nothing was opened
        // Come back unread, it may still hold the spare lists it was
        // given: they go back to the spare lists, where they count, not
        // with the request.
        giveBackReading(reading);
    }
    if (c->state == NODE_ASKED)
        c->state = NODE_FAILED;
    reading.fd = -1;
    recycle(r);
    settle(c);
    if (below)
        settle(below);
}

// `c`'s request was taken over by the walk before any worker began it: no
// worker reads below its parent for it, so the parent's pin goes now, not
// when the request comes back. (Down a chain the walk enters the one
// subdirectory at once; with the pin, the parent's node could not go then,
// and stayed while the walk was below it.)
void letGoOfParent(Node* c)
{
    Node* below = c->below;
    VEXIL_ASSERT(below && below->pins > 0);
    c->below = nullptr;
    below->pins--;
    settle(below);
}

void absorbAll(Request* chain)
{
    while (chain) {
        Request* next = chain->next;
        absorb(chain);
        chain = next;
    }
}

// The index of subdirectory `name` among those of `parent`, looked for
// from where the walk entered the last one.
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

} // namespace

bool readAheadOn()
{
    if (!decided) {
        decided = true;
        processors = processorsAllowed();
        int threads = threadsAtStart(processors, byDefault);
        if (threads > 1 && readingShare() > 0 && threadsMayRun()) {
            startThreads(threads);
        }
    }
    return on;
}

void setFileKey(const char newKey[KEY_LENGTH])
{
    memcpy(key, newKey, KEY_LENGTH);
    keyKnown = true;
}

Node* planBelow(Node* node, int fd, dev_t dev, const EntryList& entries, bool& fdShared)
{
    VEXIL_ASSERT(onWalkThread());
    fdShared = false;
    absorbAll(collectDone());
    if (node && (node->fd >= 0 || node->inFrontier || !node->children.empty()))
        node = renewNode(node); // still bound to an earlier reading
    if (pauseLeft > 0 && givesUpOnWorkers()) {
        // Read alone for now: nothing asked below, the node (if any) left
        // with nothing to ask.
        pauseLeft--;
        return node;
    }
    bool made = !node;
    if (made)
        node = newNode(nullptr, 0, NODE_OWN);
    // Workers read ahead on the start directory's file system and on local
    // disks; into any other mount (a network or FUSE file system) only the
    // walk itself goes, so that a server that does not answer holds no
    // worker, and below it the walk reads alone.
    if (!startKnown) {
        startKnown = true;
        startDev = dev;
        startRemote = !onLocalDisk(fd);
        // There every reading waits its round trip: the count it would grow
        // to at once (on the small tree at 2 ms a request, 0.84 x the time
        // of growing to it).
        if (startRemote && byDefault)
            startThreads(threadsOnDisk(true));
    }
    if (dev == startDev)
        node->ahead = true;
    else if (!node->parent || dev != node->dev)
        node->ahead = onLocalDisk(fd); // the walk has entered another mount
    // (else: the parent's file system, and the parent's answer)
    node->dev = dev;
    if (!node->ahead && made) {
        freeNode(node);
        return nullptr;
    }
    if (!node->ahead)
        return node;
    // Its childNames are rewritten: no request in flight reads below it.
    VEXIL_ASSERT(node->pins == 0);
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
    node->nextToAsk = node->nextAskAt = node->nextToEnter = node->nextToEnterIndex = 0;
    if (node->children.empty() || fdsHeld >= readingShare()) {
        names.end = 0;
        node->children.clear();
        if (made) {
            // Nothing to stand for: a node made for this alone goes again.
            freeNode(node);
            return nullptr;
        }
        return node;
    }
    node->fd = fd;
    node->pins = 1; // the level's
    takeForReading(fdsHeld);
    fdsHeld++;
    fdShared = true;
    pushFrontier(node);
    askMore();
    return node;
}

bool takeReading(Node* parent, const char* name, size_t length, Reading& reading, Node*& child,
                 void (*beforeWait)())
{
    VEXIL_ASSERT(onWalkThread());
    child = nullptr;
    absorbAll(collectDone());
    size_t index;
    if (!findChild(parent, name, length, index))
        return false;
    Node* c = parent->children[index];
    if (!c || c == GONE) {
        // Not asked: the walk reads it itself, and nobody will ask for it.
        c = newNode(parent, index, NODE_OWN);
        parent->children[index] = c;
        askMore();
        child = c;
        return false;
    }
    bool reachedFirst = c->state == NODE_ASKED; // before its reading was back
    if (c->state == NODE_ASKED) {
        uint8_t none = TAKER_NONE;
        if (c->request->taker.compare_exchange_strong(none, TAKER_WALK,
                                                      std::memory_order_acq_rel)) {
            // No worker has begun it: the walk reads it itself at once.
            c->state = NODE_OWN;
            letGoOfParent(c);
        } else if (givesUpOnWorkers()) {
            // A worker has begun it. From memory that takes some
            // microseconds; much longer, and the worker has most likely lost
            // its processor to another process: the walk reads it itself and
            // drops the worker's reading when it comes back.
            int64_t until = monotonicNow() + WORKER_PATIENCE_NS;
            while (c->state == NODE_ASKED) {
                int64_t left = until - monotonicNow();
                Request* done = left > 0 ? spinForDone(left) : nullptr;
                if (!done) {
                    c->state = NODE_OWN;
                    break;
                }
                absorbAll(done);
            }
        } else {
            while (c->state == NODE_ASKED)
                absorbAll(waitForDone(beforeWait));
        }
    }
    child = c;
    caughtUp = caughtUp << 1 | (reachedFirst ? 1 : 0);
    int reached = __builtin_popcount(caughtUp);
    if (reached <= CAUGHT_UP_FEW) {
        pauseNext = PAUSE_FIRST;
    } else if (reached >= CAUGHT_UP_MOST && ++takesSincePause >= 32 && givesUpOnWorkers()) {
        takesSincePause = 0;
        pauseLeft = pauseNext;
        pauseNext = pauseNext * 2 > PAUSE_MOST ? PAUSE_MOST : pauseNext * 2;
    }
    if (c->state != NODE_PARKED) {
        c->state = NODE_OWN;
        askMore();
        return false;
    }
    Request* r = c->parked;
    VEXIL_ASSERT(c->fd >= 0 && r && c->fd == r->reading.fd && !c->request);
    c->parked = nullptr;
    c->state = NODE_TAKEN;
    taken++;
    parkedCount--;
    windowRelease(r->reading.bytes);
    reading = static_cast<Reading&&>(r->reading);
    r->reading = Reading();
    recycle(r);
    c->pins++; // the level's
    askMore();
    return true;
}

Node* renewNode(Node* old)
{
    VEXIL_ASSERT(onWalkThread());
    Node* n = newNode(nullptr, 0, NODE_OWN);
    n->parent = old->parent;
    n->index = old->index;
    n->rank = old->rank;
    n->rankEnd = old->rankEnd;
    n->dev = old->dev;
    n->ahead = old->ahead;
    if (old->parent) {
        old->parent->children[old->index] = n;
        old->parent = nullptr;
    }
    if (old->state == NODE_TAKEN && old->fd >= 0 && old->pins > 0)
        old->pins--; // the level's hold, which the walk never used
    leaveNode(old);
    return n;
}

void giveBackReading(Reading& reading)
{
    VEXIL_ASSERT(onWalkThread());
    if (reading.entries.bytes.capacity() > SPARE_LIST_ROOM)
        reading.entries = EntryList();
    if (reading.children.bytes.capacity() > SPARE_LIST_ROOM)
        reading.children = EntryList();
    if (reading.records.capacity() * sizeof(Record) > SPARE_LIST_ROOM)
        reading.records = std::vector<Record>();
    size_t room = readingRoom(reading);
    if (reading.entries.bytes.capacity() == 0 || spareReadings.size() == SPARE_READINGS
        || spareReadingsRoom + room > SPARE_READINGS_ROOM) {
        freeReading(reading);
        return;
    }
    if (spareReadings.capacity() == 0)
        spareReadings.reserve(SPARE_READINGS);
    emptyReading(reading);
    spareReadings.push_back(static_cast<Reading&&>(reading));
    spareReadingsRoom += room;
    reading.fd = -1;
}

void releaseDescriptor(Node* node)
{
    VEXIL_ASSERT(onWalkThread() && node->pins > 0);
    node->pins--;
    settle(node);
}

void leaveNode(Node* top)
{
    VEXIL_ASSERT(onWalkThread());
    // Gone through with a list: what was read ahead below it may be
    // thousands of levels deep.
    dropping.push_back(top);
    while (!dropping.empty()) {
        Node* n = dropping.back();
        dropping.pop_back();
        if (n->left)
            continue;
        n->left = true;
        if (n->state == NODE_ASKED) {
            uint8_t none = TAKER_NONE;
            n->request->taker.compare_exchange_strong(none, TAKER_WALK, std::memory_order_acq_rel);
        }
        if (n->state == NODE_PARKED)
            discardParked(n);
        for (Node* c : n->children)
            if (c && c != GONE && !c->left)
                dropping.push_back(c);
        settle(n);
    }
}

bool finishNode(Node* n, bool fdShared)
{
    VEXIL_ASSERT(onWalkThread());
    // Only the level's hold on it: no request of its own or below it in
    // flight, no parked reading, nothing more to ask or to enter.
    if (n->left || n->request || n->parked || n->inFrontier || n->pins != (fdShared ? 1 : 0)
        || (n->fd >= 0) != fdShared || n->nextToEnterIndex < n->children.size())
        return false;
    // A subdirectory the walk went past without entering it will not be
    // entered (the walk's place only moves on): it goes as it would with
    // the level. One entered (OWN or TAKEN) has a level of its own, which
    // leaves it.
    for (Node* c : n->children)
        if (c && c != GONE && !c->left && c->state != NODE_OWN && c->state != NODE_TAKEN)
            leaveNode(c);
    if (n->parent)
        n->parent->children[n->index] = GONE;
    for (Node* c : n->children)
        if (c && c != GONE)
            c->parent = nullptr;
    if (fdShared)
        fdsHeld--; // the level's own from now on
    n->fd = -1;
    n->pins = 0;
    n->left = true;
    freeNode(n);
    return true;
}

void letGoOfDescriptors()
{
    VEXIL_ASSERT(onWalkThread());
    // Closed here, not by a worker: the walk needs a descriptor now.
    if (closing) {
        for (int i = 0; i < closing->fdCount; i++)
            close(closing->fds[i]);
        fdsHeld -= closing->fdCount;
        recycle(closing);
        closing = nullptr;
    }
    // Ask for less from now on: the limit is lower than it seemed.
    lowerReadingShare(fdsHeld / 2);
}

bool takeBackDescriptors()
{
    VEXIL_ASSERT(onWalkThread());
    if (!on)
        return false;
    int before = fdsHeld;
    // Every request back first: each descriptor a worker opened is then
    // either parked at its node or waiting to be closed.
    submitClosing();
    while (inFlight > 0)
        absorbAll(waitForDone([] {}));
    // Nothing more is asked below the nodes that wait in the heap, and no
    // parked reading is kept: their descriptors close, and the walk reads
    // those directories itself. Only what a level holds stays open.
    std::vector<Node*> waiting;
    waiting.swap(frontier);
    for (Node* n : waiting)
        n->inFrontier = false;
    for (size_t k = 0; k < depth; k++)
        if (levels[k].node)
            dropping.push_back(levels[k].node);
    while (!dropping.empty()) {
        Node* n = dropping.back();
        dropping.pop_back();
        if (n->left)
            continue;
        if (n->state == NODE_PARKED)
            discardParked(n);
        for (Node* c : n->children)
            if (c && c != GONE && !c->left)
                dropping.push_back(c);
        if (n->fd >= 0 && !fdNeeded(n)) {
            closeLater(n->fd);
            n->fd = -1;
        }
    }
    for (Node* n : waiting)
        settle(n);
    // Closed by the workers, waited for: a batch may have gone already.
    submitClosing();
    while (inFlight > 0)
        absorbAll(waitForDone([] {}));
    letGoOfDescriptors();
    return fdsHeld < before;
}

bool checksAreRoundTrips(dev_t dev)
{
    return startRemote && dev == startDev;
}

bool looksAreCheap(dev_t dev)
{
    return startKnown && !startRemote && dev == startDev;
}

bool sampleOwnReading()
{
    return byDefault && decided && !on && processors == 1 && ++ownReadings % SAMPLE_EVERY == 0;
}

void ownReadingWaited()
{
    if (++deviceWaits == WAITS_ON_DISK && byDefault && readingShare() > 0 && threadsMayRun())
        startThreads(threadsOnDisk(startRemote));
}

size_t nodesAlive()
{
    return alive;
}

size_t readingsTaken()
{
    return taken;
}

void awaitReadings()
{
    if (!on)
        return;
    while (inFlight > 0)
        absorbAll(waitForDone([] {}));
}

void settleReadAhead()
{
    if (!on)
        return;
    submitClosing();
    while (inFlight > 0)
        absorbAll(waitForDone([] {}));
    // What the walk left that still waited in the heap.
    std::vector<Node*> waiting;
    waiting.swap(frontier);
    for (Node* n : waiting) {
        n->inFrontier = false;
        settle(n);
    }
    submitClosing();
    while (inFlight > 0)
        absorbAll(waitForDone([] {}));
}
