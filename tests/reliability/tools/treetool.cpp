// Builds and disturbs the hostile trees that the reliability scripts walk:
// deep chains past the host's path limit, huge directories, and processes
// that change a tree while it is being walked. Everything works relative to
// open directories, so no path ever grows past the kernel's limit.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A fixed stamp so that listing lines are the same on every run.
timespec fixedTimes[2];

[[noreturn]] void fail(const char* what, const char* name)
{
    fprintf(stderr, "treetool: %s %s: %s\n", what, name, strerror(errno));
    exit(2);
}

int openDir(int at, const char* name)
{
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("open", name);
    return fd;
}

void makeFile(int at, const char* name)
{
    int fd = openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("create", name);
    futimens(fd, fixedTimes);
    close(fd);
}

// The entries of one directory in the order the host reports them, . and ..
// included: for each its name, kind (d directory, l link, s device, FIFO or
// socket, f file), size, permission bits in octal and stamp in seconds, each
// ended by a NUL byte. Entries are taken as they are, never through a link.
int order(const char* path)
{
    DIR* d = opendir(path);
    if (!d)
        fail("open", path);
    while (dirent* e = readdir(d)) {
        struct stat s;
        if (fstatat(dirfd(d), e->d_name, &s, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        char kind = S_ISDIR(s.st_mode) ? 'd'
            : S_ISLNK(s.st_mode)       ? 'l'
            : S_ISREG(s.st_mode)       ? 'f'
                                       : 's';
        printf("%s%c%c%c%lld%c%o%c%lld%c", e->d_name, 0, kind, 0, (long long)s.st_size, 0,
               (unsigned)(s.st_mode & 07777), 0, (long long)s.st_mtime, 0);
    }
    closedir(d);
    return 0;
}

// DEPTH nested directories NAME below PATH, each holding the file FILE, and
// the deepest also LEAF when given. Directories get their stamp on the way
// back up, after their last change.
int chain(const char* path, long depth, const char* name, const char* file, const char* leaf)
{
    int fd = openDir(AT_FDCWD, path);
    for (long level = 0; level < depth; ++level) {
        makeFile(fd, file);
        if (mkdirat(fd, name, 0755) != 0)
            fail("mkdir", name);
        int next = openDir(fd, name);
        close(fd);
        fd = next;
    }
    makeFile(fd, file);
    if (leaf)
        makeFile(fd, leaf);
    for (long level = 0; level < depth; ++level) {
        futimens(fd, fixedTimes);
        int up = openDir(fd, "..");
        close(fd);
        fd = up;
    }
    futimens(fd, fixedTimes);
    close(fd);
    return 0;
}

// COUNT empty files PREFIX0000000 ... in PATH.
int fill(const char* path, long count, const char* prefix)
{
    int fd = openDir(AT_FDCWD, path);
    char name[256];
    for (long i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "%s%07ld", prefix, i);
        makeFile(fd, name);
    }
    futimens(fd, fixedTimes);
    close(fd);
    return 0;
}

// Until killed: in each directory PATH/NNN (NNN from 000 to DIRS-1), deletes
// and re-creates the files c0000 ... and the directory cdir with a file
// inside, and creates and deletes new names. Writes "ready" on standard
// output once the first round is done.
int churn(const char* path, long dirs, long files)
{
    int root = openDir(AT_FDCWD, path);
    char name[64];
    for (long round = 0;; ++round) {
        for (long d = 0; d < dirs; ++d) {
            snprintf(name, sizeof name, "%03ld", d);
            int fd = openat(root, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0)
                fail("open", name);
            unlinkat(fd, "cdir/inner", 0);
            unlinkat(fd, "cdir", AT_REMOVEDIR);
            for (long i = 0; i < files; ++i) {
                snprintf(name, sizeof name, "c%04ld", i);
                unlinkat(fd, name, 0);
                snprintf(name, sizeof name, "n%04ld_%ld", i, round);
                makeFile(fd, name);
                snprintf(name, sizeof name, "c%04ld", i);
                makeFile(fd, name);
                snprintf(name, sizeof name, "n%04ld_%ld", i, round);
                unlinkat(fd, name, 0);
            }
            mkdirat(fd, "cdir", 0755);
            makeFile(fd, "cdir/inner");
            close(fd);
        }
        if (round == 0) {
            puts("ready");
            fflush(stdout);
        }
    }
}

// Until killed: in each directory PATH/NNN, exchanges the directory "sw"
// with the link "sw.alt" that points at TARGET, so that "sw" is a
// directory one moment and a link the next.
int swap(const char* path, long dirs)
{
    int root = openDir(AT_FDCWD, path);
    char name[64];
    int fds[1000];
    if (dirs > 1000)
        dirs = 1000;
    for (long d = 0; d < dirs; ++d) {
        snprintf(name, sizeof name, "%03ld", d);
        fds[d] = openDir(root, name);
    }
    for (long round = 0;; ++round) {
        for (long d = 0; d < dirs; ++d)
            if (renameat2(fds[d], "sw", fds[d], "sw.alt", RENAME_EXCHANGE) != 0)
                fail("exchange", "sw");
        if (round == 0) {
            puts("ready");
            fflush(stdout);
        }
    }
}

// A random tree of `folders` folders down to `depth` levels below `root`,
// the same for the same `seed`: a chain to the full depth, then chains of
// random length grown from folders picked at random, each folder holding a file and every third one a
// second, so that both wide and deep parts are walked.
int randomTree(const char* root, long folders, long depth, unsigned long seed)
{
    struct Made {
        std::string path;
        long depth;
    };
    std::vector<Made> made;
    made.push_back({".", 0});
    int rootFd = openDir(AT_FDCWD, root);
    auto next = [&seed] {
        seed = seed * 6364136223846793005UL + 1442695040888963407UL;
        return static_cast<unsigned long>(seed >> 33);
    };
    for (long n = 0; n < folders;) {
        Made from = made[next() % made.size()];
        // The first chain goes all the way down: the depth is reached.
        long length = n == 0 ? depth
                             : 1 + static_cast<long>(next() % static_cast<unsigned long>(depth));
        for (long k = 0; k < length && from.depth < depth && n < folders; k++, n++) {
            // Appended piece by piece: GCC 12 warns (falsely) on a chain of +.
            Made child = {from.path, from.depth + 1};
            child.path += "/d";
            child.path += std::to_string(n);
            if (mkdirat(rootFd, child.path.c_str(), 0755) != 0)
                fail("mkdir", child.path.c_str());
            int fd = openDir(rootFd, child.path.c_str());
            std::string number = std::to_string(n);
            makeFile(fd, ("f" + number + ".txt").c_str());
            if (n % 3 == 0)
                makeFile(fd, ("g" + number + ".c").c_str());
            close(fd);
            made.push_back(child);
            from = child;
        }
    }
    // The folders' own times last, once nothing is added to them.
    for (const Made& m : made)
        utimensat(rootFd, m.path.c_str(), fixedTimes, AT_SYMLINK_NOFOLLOW);
    close(rootFd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    fixedTimes[0].tv_sec = fixedTimes[1].tv_sec = 1577880000; // 2020-01-01 12:00 UTC
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "order" && argc == 3)
        return order(argv[2]);
    if (command == "chain" && (argc == 6 || argc == 7))
        return chain(argv[2], atol(argv[3]), argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    if (command == "fill" && argc == 5)
        return fill(argv[2], atol(argv[3]), argv[4]);
    if (command == "churn" && argc == 5)
        return churn(argv[2], atol(argv[3]), atol(argv[4]));
    if (command == "swap" && argc == 4)
        return swap(argv[2], atol(argv[3]));
    if (command == "random" && argc == 6)
        return randomTree(argv[2], atol(argv[3]), atol(argv[4]), strtoul(argv[5], nullptr, 10));
    fprintf(stderr,
            "usage: treetool order DIR | chain DIR DEPTH NAME FILE [LEAF] | fill DIR COUNT PREFIX\n"
            "       | churn DIR DIRS FILES | swap DIR DIRS | random DIR FOLDERS DEPTH SEED\n");
    return 2;
}
