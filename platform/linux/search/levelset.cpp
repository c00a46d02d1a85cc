// The devices and inodes of the levels seen (levelset.h).
#include "platform/linux/search/levelset.h"

#include <vector>

namespace {

// Level `i` as last seen: its device and inode, for the set of them below.
struct SeenLevel {
    dev_t dev;
    ino_t ino;
    uint32_t generation;
    uint32_t shallower; // 1 + the next shallower level of the same directory, 0 none
};
std::vector<SeenLevel> seen; // [i]: level i, for the levels seen so far
// The device and inode of every level seen, in an open-addressed hash table:
// each slot holds 1 + the deepest level of its directory (0: empty), and that
// level's `shallower` leads to the others. Memory: a few words a level.
std::vector<uint32_t> slots; // a power of two in size, at most half full
size_t slotsUsed;

size_t slotOf(dev_t dev, ino_t ino)
{
    // A 64-bit mix (from splitmix64): inodes handed out in sequence spread
    // over the whole table.
    uint64_t h = static_cast<uint64_t>(ino) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(dev);
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ULL;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBULL;
    h ^= h >> 31;
    return static_cast<size_t>(h) & (slots.size() - 1);
}

// The slot that holds directory `dev`, `ino`, or the empty one where it
// would go.
size_t findSlot(dev_t dev, ino_t ino)
{
    size_t mask = slots.size() - 1;
    size_t s = slotOf(dev, ino);
    while (slots[s] != 0) {
        const SeenLevel& head = seen[slots[s] - 1];
        if (head.dev == dev && head.ino == ino)
            break;
        s = (s + 1) & mask;
    }
    return s;
}

// Doubles the table, each directory's deepest level put in its new slot.
// An allocation that fails ends the run with "Not enough memory", as any
// on the walk's thread does.
void growSlots()
{
    std::vector<uint32_t> old;
    old.swap(slots);
    slots.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (uint32_t value : old)
        if (value != 0)
            slots[findSlot(seen[value - 1].dev, seen[value - 1].ino)] = value;
}

} // namespace

void seeLevel(dev_t dev, ino_t ino, uint32_t generation)
{
    if ((slotsUsed + 1) * 2 > slots.size())
        growSlots();
    size_t i = seen.size();
    seen.push_back({dev, ino, generation, 0});
    size_t s = findSlot(dev, ino);
    if (slots[s] == 0)
        slotsUsed++;
    seen[i].shallower = slots[s];
    slots[s] = static_cast<uint32_t>(i + 1);
}

void forgetDeepestSeen()
{
    size_t mask = slots.size() - 1;
    const SeenLevel& last = seen.back();
    size_t s = findSlot(last.dev, last.ino);
    slots[s] = last.shallower;
    if (slots[s] == 0) {
        // Linear probing without markers of deleted slots: the entries
        // after the hole move back into it when their home is not between.
        slotsUsed--;
        for (size_t next = (s + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
            const SeenLevel& moved = seen[slots[next] - 1];
            size_t home = slotOf(moved.dev, moved.ino);
            if (((next - home) & mask) >= ((next - s) & mask)) {
                slots[s] = slots[next];
                slots[next] = 0;
                s = next;
            }
        }
    }
    seen.pop_back();
}

size_t seenCount()
{
    return seen.size();
}

uint32_t seenGeneration(size_t i)
{
    return seen[i].generation;
}

size_t deepestSeen(dev_t dev, ino_t ino)
{
    return slots.empty() ? 0 : slots[findSlot(dev, ino)];
}

size_t shallowerSeen(size_t v)
{
    return seen[v - 1].shallower;
}
