// pfloor: the parallel floor. The same least work as `floor` (each directory
// read once with getdents64, the directory bit from d_type, only the *.txt
// matches stat'ed, one line per match: name, size, local date and time,
// directory), spread over worker threads with no order kept: what a finder
// that uses every core could reach at best, to measure read-ahead against.
//
//   pfloor [-j THREADS] DIR      (default: 8 threads)
//
// Directories wait in one shared stack; each worker takes one, lists its
// matches into a buffer of its own, pushes its subdirectories, and passes its
// buffer on to standard output (under a lock) when it fills. A directory is
// opened relative to its parent as soon as it is found, and queued at once
// while a worker waits for one (on a slow mount each open and each read of a
// large directory is a round trip, which the waiting workers then overlap);
// otherwise the subdirectories go to the stack together once the directory
// is read, one lock for all. One found when the descriptors have run out is
// opened by its path when its turn comes.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t READ_SIZE = 32768;
constexpr size_t OUT_SIZE = 65536;

struct Directory {
    int fd;           // -1: out of descriptors when found, opened by its path
    std::string path; // with a trailing '/'
};

std::mutex queueLock;
std::condition_variable queueChanged;
std::vector<Directory> queue;
size_t busy; // workers holding a directory: while any does, more may come
// Workers waiting for a directory; read without the lock as a hint.
std::atomic<int> idle;

std::mutex outLock;

void writeOut(const std::string& text)
{
    std::lock_guard<std::mutex> hold(outLock);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            std::exit(1);
        done += size_t(n);
    }
}

void putNumber(std::string& out, uint64_t value, int width, char fill)
{
    char digits[24];
    int n = 0;
    do
        digits[n++] = char('0' + value % 10);
    while (value /= 10);
    for (int i = n; i < width; i++)
        out += fill;
    while (n)
        out += digits[--n];
}

bool isTxt(const char* name, size_t length)
{
    if (length < 4)
        return false;
    const char* e = name + length - 4;
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'x' && (e[3] | 0x20) == 't';
}

void listMatch(std::string& out, int fd, const char* name, size_t length, const std::string& path)
{
    struct stat st;
    if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    struct tm tm;
    localtime_r(&st.st_mtime, &tm);
    out.append(name, length);
    out += ' ';
    putNumber(out, uint64_t(st.st_size), 10, ' ');
    out += ' ';
    putNumber(out, uint64_t(tm.tm_year + 1900), 4, '0');
    out += '-';
    putNumber(out, uint64_t(tm.tm_mon + 1), 2, '0');
    out += '-';
    putNumber(out, uint64_t(tm.tm_mday), 2, '0');
    out += ' ';
    putNumber(out, uint64_t(tm.tm_hour), 2, '0');
    out += ':';
    putNumber(out, uint64_t(tm.tm_min), 2, '0');
    out += ' ';
    out += path;
    out += '\n';
}

void push(std::vector<Directory>& found)
{
    std::lock_guard<std::mutex> hold(queueLock);
    for (Directory& d : found)
        queue.push_back(std::move(d));
    found.clear();
    queueChanged.notify_all();
}

// Reads one directory to its end: its matches into `out`, its subdirectories
// onto the shared stack.
void readDirectory(const Directory& dir, std::vector<char>& buffer, std::string& out)
{
    std::vector<Directory> found;
    for (;;) {
        long n = syscall(SYS_getdents64, dir.fd, buffer.data(), READ_SIZE);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            auto* d = reinterpret_cast<struct dirent64*>(buffer.data() + at);
            at += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            size_t length = std::strlen(name);
            if (isTxt(name, length))
                listMatch(out, dir.fd, name, length, dir.path);
            bool isDir = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st;
                isDir = fstatat(dir.fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
            int child = openat(dir.fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0 || errno == EMFILE) {
                found.push_back({child, dir.path + std::string(name, length) + '/'});
                if (idle.load(std::memory_order_relaxed) > 0)
                    push(found);
            }
        }
    }
    close(dir.fd);
    if (!found.empty())
        push(found);
}

void work()
{
    std::vector<char> buffer(READ_SIZE);
    std::string out;
    out.reserve(OUT_SIZE + 4096);
    for (;;) {
        Directory dir;
        {
            std::unique_lock<std::mutex> hold(queueLock);
            idle++;
            queueChanged.wait(hold, [] { return !queue.empty() || busy == 0; });
            idle--;
            if (queue.empty())
                break;
            dir = std::move(queue.back());
            queue.pop_back();
            busy++;
        }
        if (dir.fd < 0)
            dir.fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir.fd >= 0)
            readDirectory(dir, buffer, out);
        if (out.size() >= OUT_SIZE) {
            writeOut(out);
            out.clear();
        }
        std::lock_guard<std::mutex> hold(queueLock);
        if (--busy == 0 && queue.empty())
            queueChanged.notify_all();
    }
    if (!out.empty())
        writeOut(out);
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 8, arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-j") == 0) {
        threads = std::atoi(argv[arg + 1]);
        arg += 2;
    }
    if (arg + 1 != argc || threads < 1) {
        std::fprintf(stderr, "usage: pfloor [-j THREADS] DIR\n");
        return 2;
    }
    tzset();
    std::string path = argv[arg];
    if (path.empty() || path.back() != '/')
        path += '/';
    int fd = open(argv[arg], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[arg]);
        return 1;
    }
    queue.push_back({fd, path});
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; i++)
        workers.emplace_back(work);
    for (std::thread& t : workers)
        t.join();
    return 0;
}
