// floor: the least work that lists every *.txt entry of a tree with its size
// and date, to measure the finders against. One thread; each directory is
// read once with getdents64, the directory bit comes from d_type, and only
// the matches are stat'ed (fstatat, not following links). One line per match
// on a buffered standard output: name, size, local date and time, directory.
//
//   floor [--two-passes] DIR
//   --two-passes reads each directory twice, as a walk that first enters the
//   subdirectories and then lists the matches does when done naively.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t READ_SIZE = 32768; // one getdents64 call, as readdir uses
bool twoPasses;

// Standard output, passed on in 64 KiB blocks.
char out[65536];
size_t outUsed;

void flushOut()
{
    size_t done = 0;
    while (done < outUsed) {
        ssize_t n = write(1, out + done, outUsed - done);
        if (n <= 0)
            std::exit(1);
        done += size_t(n);
    }
    outUsed = 0;
}

void put(const char* s, size_t n)
{
    if (outUsed + n > sizeof out)
        flushOut();
    if (n > sizeof out) { // a path longer than the buffer: write it alone
        while (n) {
            ssize_t w = write(1, s, n);
            if (w <= 0)
                std::exit(1);
            s += w;
            n -= size_t(w);
        }
        return;
    }
    std::memcpy(out + outUsed, s, n);
    outUsed += n;
}

// Writes `value` in decimal, padded with `fill` to `width`.
void putNumber(uint64_t value, int width, char fill)
{
    char digits[24];
    int n = 0;
    do
        digits[n++] = char('0' + value % 10);
    while (value /= 10);
    char text[24];
    int length = 0;
    for (int i = n; i < width; i++)
        text[length++] = fill;
    while (n)
        text[length++] = digits[--n];
    put(text, size_t(length));
}

// *.txt as a glob, ignoring case.
bool isTxt(const char* name, size_t length)
{
    if (length < 4)
        return false;
    const char* e = name + length - 4;
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'x' && (e[3] | 0x20) == 't';
}

std::string path;                       // the directory being read, with a '/'
std::vector<std::vector<char>> buffers; // one read buffer per level

void listMatch(int fd, const char* name, size_t length)
{
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    put(name, length);
    put(" ", 1);
    putNumber(uint64_t(st.st_size), 10, ' ');
    put(" ", 1);
    putNumber(uint64_t(tm.tm_year + 1900), 4, '0');
    put("-", 1);
    putNumber(uint64_t(tm.tm_mon + 1), 2, '0');
    put("-", 1);
    putNumber(uint64_t(tm.tm_mday), 2, '0');
    put(" ", 1);
    putNumber(uint64_t(tm.tm_hour), 2, '0');
    put(":", 1);
    putNumber(uint64_t(tm.tm_min), 2, '0');
    put(" ", 1);
    put(path.data(), path.size());
    put("\n", 1);
}

void walk(int fd, size_t level);

// Reads the open directory `fd` to its end. `enter` walks into the
// subdirectories as they come; `list` lists the matches.
void readDirectory(int fd, size_t level, bool enter, bool list)
{
    if (buffers.size() <= level)
        buffers.emplace_back(READ_SIZE);
    char* buffer = buffers[level].data();
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buffer, READ_SIZE);
        if (n <= 0)
            return;
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buffer + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            size_t length = std::strlen(name);
            if (list && isTxt(name, length))
                listMatch(fd, name, length);
            if (!enter)
                continue;
            bool isDir = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            size_t keep = path.size();
            path.append(name, length);
            path += '/';
            walk(child, level + 1);
            path.resize(keep);
            close(child);
        }
    }
}

void walk(int fd, size_t level)
{
    if (!twoPasses) {
        readDirectory(fd, level, true, true);
        return;
    }
    readDirectory(fd, level, true, false);
    if (lseek(fd, 0, SEEK_SET) != 0)
        return;
    readDirectory(fd, level, false, true);
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--two-passes") == 0) {
        twoPasses = true;
        arg++;
    }
    if (arg + 1 != argc) {
        std::fprintf(stderr, "usage: floor [--two-passes] DIR\n");
        return 2;
    }
    tzset();
    path = argv[arg];
    if (path.empty() || path.back() != '/')
        path += '/';
    int fd = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[arg]);
        return 1;
    }
    walk(fd, 0);
    flushOut();
    return 0;
}
