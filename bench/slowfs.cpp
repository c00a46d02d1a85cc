// slowfs: a read-only FUSE passthrough of a directory that answers every
// request after a fixed delay, as a file server across a network does. It
// serves many requests at once (one thread each, up to 64), so that readers
// working in parallel gain as they would from a network file system. The
// kernel caches nothing it serves (no entry, attribute or directory cache):
// every run pays the same.
//
//   slowfs SOURCE MOUNTPOINT DELAY_MS
//
// Runs in the foreground, prints "ready" on standard output once mounted,
// and unmounts on SIGTERM or SIGINT. Entries keep their inode numbers, kinds,
// sizes and times; files can be read.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int sourceFd;   // the directory served
timespec delay; // waited before every answer

void delayAnswer()
{
    timespec left = delay;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The path below the source: "/" is the source itself.
const char* below(const char* path)
{
    return path[1] ? path + 1 : ".";
}

void* init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    printf("ready\n");
    fflush(stdout);
    return nullptr;
}

int getAttributes(const char* path, struct stat* st, fuse_file_info*)
{
    delayAnswer();
    return fstatat(sourceFd, below(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int readLink(const char* path, char* buffer, size_t size)
{
    delayAnswer();
    ssize_t n = readlinkat(sourceFd, below(path), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = 0;
    return 0;
}

int openDirectory(const char* path, fuse_file_info* info)
{
    delayAnswer();
    int fd = openat(sourceFd, below(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -ENOMEM;
    }
    info->fh = reinterpret_cast<uint64_t>(dir);
    return 0;
}

// As many entries as the kernel's buffer holds, from `offset` on (the
// position after the last entry it took): each piece of a directory is one
// more request, and waits like any other.
int readDirectory(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset,
                  fuse_file_info* info, fuse_readdir_flags)
{
    delayAnswer();
    DIR* dir = reinterpret_cast<DIR*>(info->fh);
    if (offset == 0)
        rewinddir(dir);
    else
        seekdir(dir, offset);
    while (dirent* d = readdir(dir)) {
        struct stat st = {};
        st.st_ino = d->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(d->d_type));
        if (fill(buffer, d->d_name, &st, telldir(dir), static_cast<fuse_fill_dir_flags>(0)) != 0)
            break;
    }
    return 0;
}

int releaseDirectory(const char*, fuse_file_info* info)
{
    delayAnswer();
    closedir(reinterpret_cast<DIR*>(info->fh));
    return 0;
}

int openFile(const char* path, fuse_file_info* info)
{
    delayAnswer();
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    int fd = openat(sourceFd, below(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    info->fh = static_cast<uint64_t>(fd);
    return 0;
}

int readFile(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    delayAnswer();
    ssize_t n = pread(static_cast<int>(info->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int releaseFile(const char*, fuse_file_info* info)
{
    delayAnswer();
    close(static_cast<int>(info->fh));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT DELAY_MS\n");
        return 2;
    }
    sourceFd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sourceFd < 0) {
        perror(argv[1]);
        return 1;
    }
    double ms = atof(argv[3]);
    if (ms < 0 || ms > 10000) {
        fprintf(stderr, "slowfs: a delay of 0 to 10,000 ms\n");
        return 2;
    }
    long ns = static_cast<long>(ms * 1e6);
    delay = {ns / 1000000000, ns % 1000000000};

    fuse_operations ops = {};
    ops.init = init;
    ops.getattr = getAttributes;
    ops.readlink = readLink;
    ops.opendir = openDirectory;
    ops.readdir = readDirectory;
    ops.releasedir = releaseDirectory;
    ops.open = openFile;
    ops.read = readFile;
    ops.release = releaseFile;
    // Foreground, many threads, read-only; "default_permissions" lets the
    // kernel check modes as a local file system does.
    char name[] = "slowfs";
    char foreground[] = "-f";
    char options[] = "-o";
    char list[] = "ro,default_permissions,max_threads=64,max_idle_threads=64,fsname=slowfs";
    char* args[] = {name, foreground, options, list, argv[2], nullptr};
    return fuse_main(5, args, &ops, nullptr);
}
