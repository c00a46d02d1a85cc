// fusefs: a small read-only FUSE file system for the tests, serving a tree
// given on the command line. It can serve what no disk file system can make
// (names of up to 1,024 bytes and more), and stopped with SIGSTOP it is a
// file server that no longer answers: every access to the mount then waits
// in the kernel.
//
//   fusefs MOUNTPOINT ENTRY...
//
// Each ENTRY is `f/PATH` (a regular file of 100 bytes) or `d/PATH` (a
// directory), PATH relative, with '/' between components; a parent must be
// given before what it holds. A directory reports ".", "..", then its
// entries in the order given. Every entry's time is 2020-01-02 03:04:05 UTC.
// Runs in the foreground on one thread, prints "ready" on standard output
// once mounted, and unmounts on SIGTERM or SIGINT (libfuse then exits with 8).
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace {

const time_t ENTRY_TIME = 1577934245; // 2020-01-02 03:04:05 UTC
const off_t FILE_SIZE = 100;

struct Node {
    bool directory = false;
    std::vector<std::string> children; // names, in the order given
};

std::map<std::string, Node> nodes; // by path: "/" and "/a/b"

const Node* find(const char* path)
{
    auto it = nodes.find(path);
    return it == nodes.end() ? nullptr : &it->second;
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
    const Node* node = find(path);
    if (!node)
        return -ENOENT;
    if (!node->directory)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const std::string& name : node->children)
        fill(buffer, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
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

bool addEntry(const char* spec)
{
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
    ops.open = onOpen;
    ops.read = onRead;
    char foreground[] = "-f", single[] = "-s";
    char* fuseArgs[] = {argv[0], argv[1], foreground, single, nullptr};
    return fuse_main(4, fuseArgs, &ops, nullptr);
}
