// gentree: builds a seeded, reproducible tree of directories and files for
// the benchmarks. The same preset and seed give the same names, sizes and
// times on every run.
//
//   gentree PRESET ROOT [SEED]
//   PRESET: small (~10,000 entries), medium (~300,000 entries in ~30,000
//           directories), large (~1,000,000), wide (3 directories of
//           100,000 entries each), chain-N (N directories nested one in
//           the other, each with two files; one *.txt, at the bottom),
//           chainlist-N (N levels, each with a.c, b.o and the folder d, and
//           n.txt at every 100th level: a listing line every 100 levels).
//
// Names vary in length and case; about one entry in twenty ends in .txt (in
// any case), which is what the benchmarks search for. Files are sparse, so a
// large size costs no disk space. Prints the counts when done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// xorshift64*: small, fast and the same everywhere.
uint64_t rngState;

uint64_t nextRandom()
{
    rngState ^= rngState >> 12;
    rngState ^= rngState << 25;
    rngState ^= rngState >> 27;
    return rngState * 0x2545F4914F6CDD1DULL;
}

// A number in [0, n).
uint32_t below(uint32_t n)
{
    return uint32_t((nextRandom() >> 32) % n);
}

struct Preset {
    const char* name;
    uint32_t directories; // including the root
    uint32_t files;       // spread over the directories
    bool wide;            // root holds 3 directories that hold all the files
};

const Preset presets[] = {
    {"small", 1000, 9000, false},
    {"medium", 30002, 270190, false},
    {"large", 100000, 900000, false},
    {"wide", 4, 300000, true},
};

// Extensions and how often they come up (in twentieths); "txt" in its three
// spellings is the one in twenty that the benchmarks look for. None of the
// others begins with "txt", so an 8.3 match and a glob match agree.
const char* const extensions[] = {
    "c",  "h",  "cpp",  "o",    "md",  "json", "log", "png", "html", "js",
    "py", "gz", "text", "conf", "dat", "",     "",    "rs",  "xml",
};
const char* const txtSpellings[] = {"txt", "TXT", "Txt"};

const char letters[] = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
                       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// A name base of 1 to 24 characters, mostly short; sometimes with a dot
// inside, as in "jquery.min".
std::string randomBase()
{
    static const uint8_t lengths[] = {1, 2, 3, 4,  5,  6,  6,  7,  7,  8,
                                      8, 8, 9, 10, 11, 12, 14, 16, 20, 24};
    unsigned length = lengths[below(sizeof lengths)];
    std::string s;
    for (unsigned i = 0; i < length; i++)
        s += letters[below(sizeof letters - 1)];
    if (length > 4 && below(8) == 0)
        s[length / 2] = '.';
    return s;
}

std::string fileName(bool& isTxt)
{
    std::string s = randomBase();
    isTxt = below(20) == 0;
    const char* ext = isTxt ? txtSpellings[below(3)]
                            : extensions[below(sizeof extensions / sizeof *extensions)];
    if (*ext) {
        s += '.';
        s += ext;
    }
    return s;
}

[[noreturn]] void die(const char* what, const std::string& name)
{
    std::fprintf(stderr, "gentree: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

// A time between 1985 and 2025, whole seconds; one file in fifty gets a time
// outside what a packed DOS stamp holds, at either end.
int64_t randomTime()
{
    uint32_t r = below(50);
    if (r == 0)
        return 86400 * 365LL * 3; // 1973
    if (r == 1)
        return 4200000000LL + below(1000000); // 2103
    return 473385600LL + below(1262304000u);  // 1985 + up to 40 years
}

uint64_t randomSize()
{
    switch (below(10)) {
    case 0:
        return 0;
    case 1:
        return below(100);
    case 9:
        return uint64_t(below(4000)) * 1000003u; // up to ~4 GB
    default:
        return below(200000);
    }
}

struct Directory {
    uint32_t parent;
    std::string name;
    std::vector<uint32_t> children;
    uint32_t files = 0;
};

uint64_t txtCount, fileCount;

// Fills directory `d` (open as `fd`) with its files and subdirectories,
// depth first, so that one descriptor per level is open. Its own times are
// set last, once nothing more is made inside it.
void makeDirectory(std::vector<Directory>& dirs, uint32_t d, int fd)
{
    Directory& dir = dirs[d];
    std::unordered_set<std::string> taken;
    for (uint32_t c : dir.children) {
        std::string name;
        do {
            name = randomBase();
            if (below(30) == 0)
                name += ".d";
        } while (!taken.insert(name).second);
        dirs[c].name = name;
    }
    for (uint32_t f = 0; f < dir.files; f++) {
        std::string name;
        bool isTxt;
        do
            name = fileName(isTxt);
        while (!taken.insert(name).second);
        int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0)
            die("cannot make", name);
        uint64_t size = randomSize();
        if (size && ftruncate(file, off_t(size)) != 0)
            die("cannot size", name);
        struct timespec times[2] = {{randomTime(), 0}, {0, 0}};
        times[1] = times[0];
        if (futimens(file, times) != 0)
            die("cannot date", name);
        if (below(25) == 0)
            fchmod(file, 0444); // some read-only files
        close(file);
        fileCount++;
        txtCount += isTxt;
    }
    for (uint32_t c : dir.children) {
        const std::string& name = dirs[c].name;
        if (mkdirat(fd, name.c_str(), 0755) != 0)
            die("cannot make", name);
        int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0)
            die("cannot open", name);
        makeDirectory(dirs, c, child);
        close(child);
    }
    struct timespec times[2] = {{randomTime(), 0}, {0, 0}};
    times[1] = times[0];
    if (futimens(fd, times) != 0)
        die("cannot date", dir.name);
}

// Makes a file `name` in `fd` with a random size and time.
void makeFile(int fd, const std::string& name)
{
    int file = openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0)
        die("cannot make", name);
    uint64_t size = randomSize();
    if (size && ftruncate(file, off_t(size)) != 0)
        die("cannot size", name);
    struct timespec times[2] = {{randomTime(), 0}, {0, 0}};
    times[1] = times[0];
    if (futimens(file, times) != 0)
        die("cannot date", name);
    close(file);
    fileCount++;
}

// Fills `fd` with a chain of `levels` directories, one inside the other,
// one level at a time (a recursion would not fit the stack at 40,000
// levels). Every level holds two files whose names match nothing the
// benchmarks look for, and the deepest one file that does: the listing
// stays one line, so the time a level is the walk's alone, not the
// writing of ever longer paths.
void makeChain(int fd, uint32_t levels)
{
    for (uint32_t level = 0; level < levels; level++) {
        std::string dirName = randomBase();
        for (char& c : dirName)
            if (c == '.')
                c = '_';
        for (int f = 0; f < 2; f++) {
            // A dot and an extension: never the name of the directory.
            std::string name = randomBase() + "." + extensions[below(15)];
            if (name == dirName)
                continue;
            makeFile(fd, name);
        }
        if (mkdirat(fd, dirName.c_str(), 0755) != 0)
            die("cannot make", dirName);
        int child = openat(fd, dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0)
            die("cannot open", dirName);
        struct timespec times[2] = {{randomTime(), 0}, {0, 0}};
        times[1] = times[0];
        if (futimens(fd, times) != 0)
            die("cannot date", dirName);
        close(fd);
        fd = child;
    }
    makeFile(fd, "leaf.txt");
    txtCount++;
    close(fd);
}

// Fills `fd` with a chain of `levels` folders named d, each level holding
// a.c and b.o, and n.txt at every 100th: a deep tree whose listing grows
// with the depth (a line every 100 levels, its path ever longer), one step
// at a time as makeChain.
void makeListedChain(int fd, uint32_t levels)
{
    for (uint32_t level = 0; level < levels; level++) {
        makeFile(fd, "a.c");
        makeFile(fd, "b.o");
        if (level % 100 == 99) {
            makeFile(fd, "n.txt");
            txtCount++;
        }
        if (mkdirat(fd, "d", 0755) != 0)
            die("cannot make", "d");
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0)
            die("cannot open", "d");
        struct timespec times[2] = {{randomTime(), 0}, {0, 0}};
        times[1] = times[0];
        if (futimens(fd, times) != 0)
            die("cannot date", "d");
        close(fd);
        fd = child;
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr,
                     "usage: gentree small|medium|large|wide|chain-N|chainlist-N ROOT [SEED]\n");
        return 2;
    }
    uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 0) : 1;
    rngState = seed * 0x9E3779B97F4A7C15ULL + 0x1234567;
    if (rngState == 0)
        rngState = 1;
    bool listed = std::strncmp(argv[1], "chainlist-", 10) == 0;
    if (listed || std::strncmp(argv[1], "chain-", 6) == 0) {
        long levels = std::atol(argv[1] + (listed ? 10 : 6));
        if (levels < 1 || levels > 1000000) {
            std::fprintf(stderr, "gentree: %s takes 1 to 1,000,000 levels\n", argv[1]);
            return 2;
        }
        if (mkdir(argv[2], 0755) != 0 && errno != EEXIST)
            die("cannot make", argv[2]);
        int fd = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            die("cannot open", argv[2]);
        if (listed)
            makeListedChain(fd, uint32_t(levels));
        else
            makeChain(fd, uint32_t(levels));
        std::printf("%s seed %llu: %llu entries (%ld directories, %llu files), %llu *.txt\n",
                    argv[1], (unsigned long long)seed, (unsigned long long)(fileCount + levels),
                    levels, (unsigned long long)fileCount, (unsigned long long)txtCount);
        return 0;
    }
    const Preset* preset = nullptr;
    for (const Preset& p : presets)
        if (std::strcmp(p.name, argv[1]) == 0)
            preset = &p;
    if (!preset) {
        std::fprintf(stderr, "gentree: unknown preset %s\n", argv[1]);
        return 2;
    }

    // The shape first: every directory after the root gets a parent among
    // those made before it, which gives a random tree of depth ~ log n with
    // a few broad directories and many small ones.
    std::vector<Directory> dirs(preset->directories);
    for (uint32_t i = 1; i < dirs.size(); i++) {
        uint32_t parent = preset->wide ? 0 : below(i);
        dirs[i].parent = parent;
        dirs[parent].children.push_back(i);
    }
    // Files go to directories at random, the root of the wide tree excepted.
    for (uint32_t f = 0; f < preset->files; f++) {
        uint32_t d = preset->wide ? 1 + f % 3 : below(uint32_t(dirs.size()));
        dirs[d].files++;
    }

    if (mkdir(argv[2], 0755) != 0 && errno != EEXIST)
        die("cannot make", argv[2]);
    int fd = open(argv[2], O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        die("cannot open", argv[2]);

    makeDirectory(dirs, 0, fd);
    std::printf("%s seed %llu: %llu entries (%u directories, %llu files), %llu *.txt\n",
                preset->name, (unsigned long long)seed,
                (unsigned long long)(fileCount + dirs.size() - 1), unsigned(dirs.size() - 1),
                (unsigned long long)fileCount, (unsigned long long)txtCount);
    return 0;
}
