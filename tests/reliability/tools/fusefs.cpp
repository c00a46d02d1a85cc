// fusefs: a small read-only FUSE file system for the tests, serving a tree
// given on the command line. It can serve what no disk file system can make
// (names of up to 1,024 bytes and more), and stopped with SIGSTOP it is a
// file server that no longer answers: every access to the mount then waits
// in the kernel.
//
//   fusefs MOUNTPOINT ENTRY...
//
// Each ENTRY is `f/PATH` (a regular file of 100 bytes), `d/PATH` (a
// directory) or `g/PATH/COUNT/LENGTH` (COUNT regular files in directory
// PATH, their names LENGTH bytes long, made up as they are asked for: folders
// far larger than a command line can list), PATH relative, with '/' between
// components; a parent must be given before what it holds. A directory
// reports ".", "..", then its entries in the order given, then its made-up
// files. Given entries are reported of unknown kind, as many FUSE file
// systems do (with FUSEFS_KINDS set, of their kind); made-up files as
// regular files. Every entry's time is
// 2020-01-02 03:04:05 UTC. With FUSEFS_LOG set, each request that reaches
// the server (a lookup, an open, a read of a directory) is appended to that
// file as a line "OPERATION PATH" at once. Runs in the foreground, on one
// thread but with FUSEFS_STALL, prints "ready" on standard output once
// mounted, and unmounts on SIGTERM or SIGINT (libfuse then exits with 8).
//
// With FUSEFS_STALL="SECONDS OPERATION PATH" it is a server that took a
// request and went quiet: the first request OPERATION (getattr, which also
// answers a lookup, opendir or readdir) of PATH is answered only SECONDS
// later, while the other requests are answered by other threads. The kernel's wait for that answer cannot be interrupted, not even
// by SIGKILL, where a stopped server (SIGSTOP) takes no request and a wait
// for it ends with the waiting process. The log then has "stalled
// OPERATION PATH" and, once answered, "answered"; with FUSEFS_STALLED=FILE,
// FILE is made as the request is taken.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

const time_t ENTRY_TIME = 1577934245; // 2020-01-02 03:04:05 UTC
const off_t FILE_SIZE = 100;

struct Node {
    bool directory = false;
    std::vector<std::string> children; // names, in the order given
    long madeUp = 0;                   // made-up files after them
    size_t madeUpLength = 0;
};

std::map<std::string, Node> nodes; // by path: "/" and "/a/b"
FILE* logFile;

// Made-up file `i` of a directory: 'n's, then the number in six digits.
std::string madeUpName(size_t length, long i)
{
    std::string name(length, 'n');
    for (size_t at = length; at > length - 6; at--, i /= 10)
        name[at - 1] = static_cast<char>('0' + i % 10);
    return name;
}

// Whether `name` is one of the made-up files of `dir`.
bool isMadeUp(const Node& dir, const std::string& name)
{
    if (dir.madeUp == 0 || name.size() != dir.madeUpLength)
        return false;
    size_t base = name.size() - 6;
    if (name.find_first_not_of('n') != base)
        return false;
    char* end;
    long i = strtol(name.c_str() + base, &end, 10);
    return *end == 0 && i >= 0 && i < dir.madeUp;
}

const Node madeUpFile;

const Node* find(const char* path)
{
    auto it = nodes.find(path);
    if (it != nodes.end())
        return &it->second;
    std::string p = path;
    size_t slash = p.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    auto parent = nodes.find(slash == 0 ? "/" : p.substr(0, slash));
    if (parent != nodes.end() && isMadeUp(parent->second, p.substr(slash + 1)))
        return &madeUpFile;
    return nullptr;
}

void logLine(const char* first, const char* operation, const char* path)
{
    if (logFile) {
        fprintf(logFile, "%s%s %s\n", first, operation, path);
        fflush(logFile);
    }
}

bool givenKinds; // FUSEFS_KINDS: given entries reported of their kind

// FUSEFS_STALL's request, until it has come; taken once, under stallLock.
unsigned stallSeconds;
std::string stallOperation, stallPath;
std::mutex stallLock;

void logRequest(const char* operation, const char* path)
{
    logLine("", operation, path);
    unsigned seconds = 0;
    {
        std::lock_guard<std::mutex> hold(stallLock);
        if (stallSeconds > 0 && stallOperation == operation && stallPath == path) {
            seconds = stallSeconds;
            stallSeconds = 0;
        }
    }
    if (seconds > 0) {
        logLine("stalled ", operation, path);
        if (const char* mark = getenv("FUSEFS_STALLED"))
            fclose(fopen(mark, "w"));
        timespec left = {static_cast<time_t>(seconds), 0};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
        logLine("answered", "", "");
    }
}

void* onInit(fuse_conn_info*, fuse_config* config)
{
    // Every access must reach the daemon, so that a stopped daemon stalls it.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    printf("ready\n");
    fflush(stdout);
    return nullptr;
}

int onGetattr(const char* path, struct stat* st, fuse_file_info*)
{
    logRequest("getattr", path);
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    memset(st, 0, sizeof *st);
    st->st_mode = node->directory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    st->st_nlink = node->directory ? 2 : 1;
    st->st_size = node->directory ? 4096 : FILE_SIZE;
    st->st_mtim.tv_sec = st->st_atim.tv_sec = st->st_ctim.tv_sec = ENTRY_TIME;
    return 0;
}

int onReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags)
{
    logRequest("readdir", path);
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    if (!node->directory)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    std::string at = strcmp(path, "/") == 0 ? "" : path;
    for (const std::string& name : node->children) {
        struct stat kind = {};
        const Node* child = givenKinds ? find((at + "/" + name).c_str()) : nullptr;
        if (child)
            kind.st_mode = child->directory ? S_IFDIR : S_IFREG;
        fill(buffer, name.c_str(), child ? &kind : nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    }
    struct stat file = {};
    file.st_mode = S_IFREG | 0644;
    for (long i = 0; i < node->madeUp; i++)
        fill(buffer, madeUpName(node->madeUpLength, i).c_str(), &file, 0,
             static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int onOpen(const char* path, fuse_file_info* info)
{
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    return 0;
}

int onRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    if (offset >= FILE_SIZE)
        return 0;
    size_t n = static_cast<size_t>(FILE_SIZE - offset) < size
        ? static_cast<size_t>(FILE_SIZE - offset)
        : size;
    memset(buffer, 'x', n);
    return static_cast<int>(n);
}

int onOpendir(const char* path, fuse_file_info*)
{
    logRequest("opendir", path);
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    return node->directory ? 0 : -ENOTDIR;
}

// g/PATH/COUNT/LENGTH
bool addMadeUp(const char* spec)
{
    std::string text = spec + 2;
    size_t second = text.rfind('/');
    if (second == std::string::npos || second == 0)
        return false;
    size_t first = text.rfind('/', second - 1);
    if (first == std::string::npos)
        return false;
    std::string path = "/";
    path.append(text, 0, first);
    long count = atol(text.c_str() + first + 1);
    long length = atol(text.c_str() + second + 1);
    auto it = nodes.find(path);
    if (it == nodes.end() || !it->second.directory || count <= 0 || length < 7 || length > 255)
        return false;
    it->second.madeUp = count;
    it->second.madeUpLength = static_cast<size_t>(length);
    return true;
}

bool addEntry(const char* spec)
{
    if (spec[0] == 'g' && spec[1] == '/')
        return addMadeUp(spec);
    if ((spec[0] != 'f' && spec[0] != 'd') || spec[1] != '/' || spec[2] == 0)
        return false;
    std::string path = std::string("/") + (spec + 2);
    size_t slash = path.rfind('/');
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    auto it = nodes.find(parent);
    if (it == nodes.end() || !it->second.directory || nodes.count(path))
        return false;
    it->second.children.push_back(path.substr(slash + 1));
    nodes[path].directory = spec[0] == 'd';
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: fusefs MOUNTPOINT ENTRY...\n");
        return 2;
    }
    nodes["/"].directory = true;
    if (const char* log = getenv("FUSEFS_LOG"))
        logFile = fopen(log, "a");
    givenKinds = getenv("FUSEFS_KINDS") != nullptr;
    if (const char* stall = getenv("FUSEFS_STALL")) {
        char operation[32], path[1024];
        if (sscanf(stall, "%u %31s %1023s", &stallSeconds, operation, path) != 3) {
            fprintf(stderr, "fusefs: FUSEFS_STALL is SECONDS OPERATION PATH\n");
            return 2;
        }
        stallOperation = operation;
        stallPath = path;
    }
    for (int i = 2; i < argc; i++) {
        if (!addEntry(argv[i])) {
            fprintf(stderr, "fusefs: bad entry (or its parent not given first): %.60s\n", argv[i]);
            return 2;
        }
    }
    fuse_operations ops = {};
    ops.init = onInit;
    ops.getattr = onGetattr;
    ops.readdir = onReaddir;
    ops.opendir = onOpendir;
    ops.open = onOpen;
    ops.read = onRead;
    char foreground[] = "-f", single[] = "-s";
    char* fuseArgs[] = {argv[0], argv[1], foreground, single, nullptr};
    // A server that holds one request answers the others meanwhile.
    bool stalling = stallSeconds > 0;
    return fuse_main(stalling ? 3 : 4, fuseArgs, &ops, nullptr);
}
