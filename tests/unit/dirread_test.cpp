// The reading of one directory into a packed list: the packing itself
// (every name length up to 1,024 bytes, every kind), a real directory larger
// than one batch of the kernel, and scripted batches of getdents64 for what
// a local file system never gives (names past 255 bytes, a batch filled to
// its last byte, a failure half-way, a list whose room runs out).
#include "platform/linux/search/dirread.h"
#include "fixture.h"
#include "cases.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string name;
    unsigned char type;
};

bool operator==(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.type == b.type;
}

void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "{" << e.name.size() << " bytes \"" << e.name.substr(0, 24)
        << (e.name.size() > 24 ? "..." : "") << "\", type " << int(e.type) << "}";
}

// Every entry of a list, stepping through it as the search does; a name
// must end in its NUL, which the calls that take it as a path rely on.
std::vector<Entry> entriesOf(const EntryList& list)
{
    std::vector<Entry> out;
    size_t at = 0;
    while (at < list.end) {
        PackedEntry e;
        at = nextEntry(list, at, e);
        EXPECT_EQ(e.name[e.length], '\0') << "entry " << out.size() << " lacks its NUL";
        out.push_back({std::string(e.name, e.length), e.type});
    }
    EXPECT_EQ(at, list.end) << "the last entry runs past the end of the list";
    return out;
}

std::string nameOf(size_t length, char fill)
{
    return std::string(length, fill);
}

std::string numbered(const char* prefix, int i, const std::string& suffix = "")
{
    std::string name = prefix;
    name += std::to_string(i);
    name += suffix;
    return name;
}

// A list that held another directory, one with a subdirectory, as a level's
// list has when it is read again: nothing of it may stay.
EntryList staleList()
{
    EntryList list;
    appendEntry(list, "old-file", 8, DT_REG);
    appendEntry(list, "old-dir", 7, DT_DIR);
    return list;
}

// ---- the packing

// Names of every length that matters, with every kind, appended one after
// the other into one growing list. Catches a one-byte length field (names of
// 256 bytes and more come back cut), a growth that loses what the list held
// before it, a kind or a NUL in the wrong place, and a "may hold
// directories" mark that counts "." and ".." or misses an unknown kind.
TEST(DirreadPacking, EveryLengthAndKindSurvivesGrowth)
{
    std::string allBytes;
    for (int c = 1; c < 256; c++)
        allBytes += static_cast<char>(c);
    const std::vector<Entry> entries = {
        {".", DT_DIR},
        {"..", DT_DIR},
        {"a", DT_REG},
        {nameOf(255, 'b'), DT_LNK},
        {nameOf(256, 'c'), DT_FIFO},
        {nameOf(1000, 'd'), DT_SOCK},
        {nameOf(1024, 'e'), DT_CHR},
        {allBytes, DT_BLK},
        {"unknown", DT_UNKNOWN},
        {"dir", DT_DIR},
    };
    struct Row {
        size_t firstN; // the list holds entries [0, firstN)
        bool holdsDirectories;
    };
    // Up to the files: no subdirectory; an unknown kind may be one.
    for (Row row : {Row {8, false}, Row {9, true}, Row {10, true}}) {
        EntryList list;
        for (size_t i = 0; i < row.firstN; i++)
            appendEntry(list, entries[i].name.data(), entries[i].name.size(), entries[i].type);
        EXPECT_EQ(list.holdsDirectories, row.holdsDirectories) << row.firstN << " entries";
        std::vector<Entry> want(entries.begin(), entries.begin() + row.firstN);
        EXPECT_EQ(entriesOf(list), want) << row.firstN << " entries";
    }
    // Thousands of short names after long ones: the list grows many times.
    EntryList list;
    std::vector<Entry> want;
    for (int i = 0; i < 3000; i++) {
        Entry e = i % 100 == 0 ? Entry {nameOf(1000, 'x'), DT_REG}
                               : Entry {numbered("n", i), DT_REG};
        appendEntry(list, e.name.data(), e.name.size(), e.type);
        want.push_back(e);
    }
    EXPECT_EQ(entriesOf(list), want);
}

// The kind found out later goes to that entry alone. Catches an offset that
// writes into the length or the name, or into a neighbour.
TEST(DirreadPacking, SetEntryTypeChangesOneEntry)
{
    EntryList list;
    std::vector<Entry> want = {{"first", DT_REG}, {nameOf(300, 'm'), DT_UNKNOWN}, {"last", DT_REG}};
    std::vector<size_t> places;
    for (const Entry& e : want) {
        places.push_back(list.end);
        appendEntry(list, e.name.data(), e.name.size(), e.type);
    }
    setEntryType(list, places[1], DT_DIR);
    want[1].type = DT_DIR;
    EXPECT_EQ(entriesOf(list), want);
}

// A large list's memory goes back once its level is left, a small one's
// stays for the next reading. Catches a large list freed but still holding
// its entries (the next step through it reads freed memory) and a small one
// freed each time (an allocation per directory on every deep walk).
TEST(DirreadPacking, GiveBackEntriesFreesOnlyLargeLists)
{
    EntryList large;
    for (int i = 0; i < 100; i++)
        appendEntry(large, nameOf(1000, 'L').data(), 1000, DT_REG);
    giveBackEntries(large);
    EXPECT_EQ(large.end, 0u);
    EXPECT_EQ(large.bytes.capacity(), 0u);
    EXPECT_TRUE(entriesOf(large).empty());

    EntryList small;
    appendEntry(small, "kept", 4, DT_REG);
    size_t room = small.bytes.capacity();
    const char* where = small.bytes.data();
    giveBackEntries(small);
    EXPECT_EQ(small.bytes.capacity(), room);
    EXPECT_EQ(small.bytes.data(), where);
}

// ---- a real directory

unsigned char kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return DT_DIR;
    if (S_ISLNK(mode))
        return DT_LNK;
    if (S_ISFIFO(mode))
        return DT_FIFO;
    if (S_ISSOCK(mode))
        return DT_SOCK;
    return DT_REG;
}

// A directory that takes several batches of the kernel's buffer (64 KiB),
// read on a fresh descriptor and then again on the same one, now at its
// end. Catches a batch lost or read twice, a list that starts over at each
// batch, and a second reading that does not go back to the start (the walk
// reads a changed directory again on the descriptor it holds: it would find
// it empty).
TEST(DirreadHost, DirectoryOfManyBatchesReadTwiceOnOneDescriptor)
{
    vt::Fixture fx("vexil-dirread");
    for (int i = 0; i < 1500; i++)
        fx.file(numbered("f", i, "-" + nameOf(200, 'z')));
    fx.dir("sub");
    fx.symlink("link", "sub", vt::FIXED_TIME);
    fx.fifo("pipe", vt::FIXED_TIME);
    fx.seal();
    std::vector<Entry> want;
    for (const std::string& name : vt::readdirOrder(fx.root)) {
        struct stat st;
        ASSERT_EQ(lstat(fx.path(name).c_str(), &st), 0) << name;
        want.push_back({name, kindOfMode(st.st_mode)});
    }
    ASSERT_GT(want.size(), 1500u);

    int fd = open(fx.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EntryList list = staleList();
    EXPECT_TRUE(readDirectory(fd, true, list));
    EXPECT_EQ(entriesOf(list), want);
    EXPECT_TRUE(list.holdsDirectories);
    EXPECT_TRUE(readDirectory(fd, false, list));
    EXPECT_EQ(entriesOf(list), want) << "read again on the descriptor, from its end";
    close(fd);
}

// ---- scripted batches

// What getdents64 hands back for one descriptor, batch by batch; every other
// descriptor gets the kernel's answer. The definition here takes the place
// of the C library's in this test program.
struct Script {
    int fd = -1;
    std::vector<std::string> batches; // the bytes of each, as the kernel lays them out
    int failWith = 0;                 // errno once the batches are out, 0: the end
    size_t next = 0;
    size_t bufferSize = 0; // the length the reading asked for
};
std::atomic<Script*> script {nullptr};

} // namespace

extern "C" ssize_t getdents64(int fd, void* buffer, size_t length) noexcept
{
    Script* s = script.load(std::memory_order_acquire);
    if (s == nullptr || fd != s->fd)
        return syscall(SYS_getdents64, fd, buffer, length);
    s->bufferSize = length;
    if (s->next < s->batches.size()) {
        const std::string& batch = s->batches[s->next++];
        if (batch.size() > length) {
            errno = EINVAL;
            return -1;
        }
        memcpy(buffer, batch.data(), batch.size());
        return static_cast<ssize_t>(batch.size());
    }
    if (s->failWith != 0) {
        errno = s->failWith;
        return -1;
    }
    return 0;
}

namespace {

const size_t NAME_AT = offsetof(dirent64, d_name); // 19

// One record as the kernel lays it out: its name, a NUL, padding to 8 bytes,
// or exactly `reclen` bytes when given. `withNul` false leaves out the NUL:
// the name then ends where the record does.
std::string record(const Entry& e, size_t reclen = 0, bool withNul = true)
{
    size_t need = NAME_AT + e.name.size() + (withNul ? 1 : 0);
    if (reclen == 0)
        reclen = (need + 7) & ~static_cast<size_t>(7);
    std::string bytes(reclen, '\0');
    dirent64 head = {};
    // Bytes that no name holds, so that a name read past its end shows.
    head.d_ino = 0x0101010101010101ULL;
    head.d_off = 0x0202020202020202LL;
    head.d_reclen = static_cast<unsigned short>(reclen);
    head.d_type = e.type;
    memcpy(bytes.data(), &head, NAME_AT);
    memcpy(bytes.data() + NAME_AT, e.name.data(), e.name.size());
    return bytes;
}

std::string batchOf(const std::vector<Entry>& entries)
{
    std::string bytes;
    for (const Entry& e : entries)
        bytes += record(e);
    return bytes;
}

struct ScriptRow {
    const char* label;
    std::vector<std::string> batches;
    int failWith;
    int refuseAfter; // the list's room refused after this many batches; -1 never
    bool result;
    std::vector<Entry> want; // what the list holds after the reading
};

void PrintTo(const ScriptRow& row, std::ostream* os)
{
    *os << row.label;
}

const std::vector<Entry> FIRST = {{".", DT_DIR}, {"..", DT_DIR}, {"one", DT_REG}, {"two", DT_LNK}};
const std::vector<Entry> SECOND = {{nameOf(1000, 'p'), DT_DIR}, {"three", DT_UNKNOWN}};
const std::vector<Entry> THIRD = {{nameOf(1024, 'q'), DT_REG}, {"four", DT_SOCK}};

std::vector<Entry> joined(std::initializer_list<std::vector<Entry>> parts)
{
    std::vector<Entry> out;
    for (const std::vector<Entry>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// 64 records of 1,024 bytes (1,004-byte names): the 64 KiB buffer full to
// its last byte.
std::vector<Entry> fullBatch()
{
    std::vector<Entry> out;
    for (int i = 0; i < 64; i++)
        out.push_back({nameOf(1004, static_cast<char>('A' + i % 26)), DT_REG});
    return out;
}

// A 1,005-byte name whose record ends with it, then another record: the
// name ends where its record does.
const Entry UNENDED = {nameOf(1005, 'u'), DT_REG};

ScriptRow rows[] = {
    // Each batch's entries, in order, names past 255 bytes whole. Catches a
    // name cut at d_name's declared 256 bytes and a batch lost.
    {"ThreeBatches",
     {batchOf(FIRST), batchOf(SECOND), batchOf(THIRD)},
     0,
     -1,
     true,
     joined({FIRST, SECOND, THIRD})},
    // A buffer filled to the byte means more may follow. Catches a reading
    // that stops at a full buffer, or steps past its last record.
    {"FullBuffer",
     {batchOf(fullBatch()), batchOf(THIRD)},
     0,
     -1,
     true,
     joined({fullBatch(), THIRD})},
    // Catches a name taken up to a NUL that its record lacks: it would run
    // on into the next record.
    {"NameFillsItsRecord",
     {record(UNENDED, NAME_AT + 1005, false) + batchOf(FIRST)},
     0,
     -1,
     true,
     joined({{UNENDED}, FIRST})},
    // A failure ends the reading; what came before stays and the reading
    // is no failure of room. Catches a failure that empties the list, or
    // one reported as "too large" (the read-ahead would give up the
    // directory for want of memory).
    {"FailsAfterABatch", {batchOf(FIRST), batchOf(SECOND)}, EIO, -1, true, joined({FIRST, SECOND})},
    // Catches a list that keeps the entries of the directory it held before.
    {"FailsAtOnce", {}, ENOTDIR, -1, true, {}},
    // The room refused when the second batch asks for it: false, and the
    // list holds what the batches read before gave. Catches a refusal
    // ignored (memory past the read-ahead's window) or reported as
    // success, and a batch added before its room was granted.
    {"RoomRefused", {batchOf(FIRST), batchOf(SECOND), batchOf(THIRD)}, 0, 2, false, FIRST},
    {"RoomRefusedAtOnce", {batchOf(SECOND), batchOf(THIRD)}, 0, 1, false, {}},
};

class DirreadScripted : public ::testing::TestWithParam<ScriptRow> { };

int refuseAfter;
std::vector<size_t> roomsTold;
const EntryList* reading;

bool grown(size_t room)
{
    // The room is asked for before the list grows into it, the old list's
    // included: the read-ahead charges it against its memory window.
    EXPECT_GT(room, reading->bytes.capacity());
    roomsTold.push_back(room);
    return static_cast<int>(roomsTold.size()) < refuseAfter || refuseAfter < 0;
}

TEST_P(DirreadScripted, ListHoldsWhatTheBatchesGave)
{
    const ScriptRow& row = GetParam();
    Script s;
    s.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(s.fd, 0);
    s.batches = row.batches;
    s.failWith = row.failWith;
    EntryList list = staleList();
    refuseAfter = row.refuseAfter;
    roomsTold.clear();
    reading = &list;
    script.store(&s, std::memory_order_release);
    bool result = readDirectory(s.fd, true, list, grown);
    script.store(nullptr, std::memory_order_release);
    close(s.fd);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(entriesOf(list), row.want);
    bool dirs = false;
    for (const Entry& e : row.want)
        dirs |= (e.type == DT_DIR || e.type == DT_UNKNOWN) && e.name != "." && e.name != "..";
    EXPECT_EQ(list.holdsDirectories, dirs);
    // Asked before it grew, the list never took more than it was granted,
    // and nothing more was asked once refused.
    if (!row.batches.empty()) {
        ASSERT_FALSE(roomsTold.empty()) << "a list grown without asking";
    }
    size_t granted = 0;
    for (size_t i = 0; i < roomsTold.size(); i++)
        if (static_cast<int>(i) + 1 < row.refuseAfter || row.refuseAfter < 0)
            granted = std::max(granted, roomsTold[i]);
    if (granted > 0) {
        EXPECT_LE(list.bytes.capacity(), granted);
    }
    if (row.refuseAfter >= 0) {
        EXPECT_EQ(roomsTold.size(), static_cast<size_t>(row.refuseAfter));
    }
    EXPECT_GE(s.bufferSize, 64u * 1024) << "a buffer too small for a batch of long names";
}

INSTANTIATE_TEST_SUITE_P(Rows, DirreadScripted, ::testing::ValuesIn(rows), vt::RowLabel());

} // namespace
