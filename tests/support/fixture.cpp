// Fixture trees in a temporary folder: entries with fixed times, sizes and
// modes, read back in readdir order, and removed however deep they go.
#include "fixture.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace vt {

namespace {

// The exception carries errno as it stands on entry here, so cleanup between a failed call and
// this one can replace the cause. file saves and restores errno around its cleanup for that
// reason.
[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Gives access and modification time the same whole second. With the no-follow flag a symbolic
// link is stamped itself, so a dangling link works too. `what` serves only the error message.
void setTime(int dirfd, const char* name, time_t mtime, const std::string& what)
{
    struct timespec ts[2];
    ts[0].tv_sec = mtime;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    if (utimensat(dirfd, name, ts, AT_SYMLINK_NOFOLLOW) != 0)
        fail("utimensat " + what);
}

// A folder name the argument splitter cannot misread: only letters, digits
// and '-' (no blank, no backslash, no colon, no dot).
std::string tempBase()
{
    const char* t = getenv("TMPDIR");
    // A relative TMPDIR, or one with any character outside letters, digits, '/', '-' and '_', is
    // passed over for /tmp. For example "/var/tmp/" gives "/var/tmp", while "/data/a.b" gives
    // "/tmp" because of the dot.
    if (t && t[0] == '/') {
        bool plain = true;
        for (const char* p = t; *p; ++p)
            if (!(isalnum((unsigned char)*p) || *p == '/' || *p == '-' || *p == '_'))
                plain = false;
        if (plain) {
            std::string s = t;
            // The constructor adds its own '/', so trailing ones go. The size test keeps a lone
            // "/" from becoming an empty string.
            while (s.size() > 1 && s.back() == '/')
                s.pop_back();
            return s;
        }
    }
    return "/tmp";
}

// Removes everything inside the open directory `fd` (which it closes).
void clearDir(int fd, const std::string& what)
{
    // From here the stream owns `fd`, and closedir releases it. Only when fdopendir fails must the
    // descriptor be closed by hand.
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        fail("fdopendir " + what);
    }
    // All names are read before the first removal, because POSIX does not specify what readdir
    // returns for entries that change during the scan.
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    }
    for (const std::string& n : names) {
        struct stat st;
        if (fstatat(dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // An entry may have been made with a mode that bars its owner, such as 0000. It needs
            // read, write and search permission before it can be opened and emptied.
            fchmodat(dirfd(d), n.c_str(), 0700, 0);
            int sub = openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The recursion passes a descriptor and uses single names, so the path length the
            // kernel sees does not grow with depth. The call closes `sub` itself.
            if (sub >= 0)
                clearDir(sub, what);
            // Removal is best effort: a failure leaves that entry behind and the loop goes on with
            // the next name.
            unlinkat(dirfd(d), n.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(dirfd(d), n.c_str(), 0);
        }
    }
    closedir(d);
}

} // namespace

time_t utc(int year, int month, int day, int hour, int minute, int second)
{
    // struct tm counts years from 1900 and months from 0, so March 1980 becomes 80 and 2. timegm
    // reads the fields as UTC whatever TZ says, where mktime would apply the local zone.
    struct tm tm { };
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

Fixture::Fixture(const std::string& tag)
{
    std::string templ = tempBase() + "/" + tag + "-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        fail("mkdtemp " + templ);
    root = buf.data();
}

Fixture::~Fixture()
{
    // removeTree can throw, and an exception leaving a destructor would end the whole test
    // program.
    try {
        removeTree(root);
        // The files tests keep beside the tree, out of the walk's way, are
        // named root + "-" + something.
        size_t slash = root.rfind('/');
        // With root "/tmp/vexil-ab12CD" the parent is "/tmp" and the prefix "vexil-ab12CD-". The
        // closing '-' limits the match to names that extend this root's own name.
        std::string parent = root.substr(0, slash), prefix = root.substr(slash + 1) + "-";
        if (DIR* d = opendir(parent.c_str())) {
            std::vector<std::string> beside;
            while (dirent* e = readdir(d))
                if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
                    beside.push_back(parent + "/" + e->d_name);
            closedir(d);
            for (const std::string& path : beside)
                removeTree(path);
        }
    } catch (...) {
    }
}

std::string Fixture::path(const std::string& rel) const
{
    // An empty `rel` stands for the root itself and adds no trailing slash.
    return rel.empty() ? root : root + "/" + rel;
}

std::string Fixture::dos() const
{
    return toDos(root);
}

void Fixture::dir(const std::string& rel, time_t mtime, mode_t mode)
{
    std::string p = path(rel);
    if (mkdir(p.c_str(), 0700) != 0)
        fail("mkdir " + p);
    // The mode given to mkdir is cut down by the umask; chmod is not, so the entry gets exactly
    // `mode`.
    if (chmod(p.c_str(), mode) != 0)
        fail("chmod " + p);
    // The time is only noted here, since each entry added to this directory later would change it
    // again. seal applies it.
    times_.emplace_back(rel, mtime);
}

void Fixture::file(const std::string& rel, off_t size, time_t mtime, mode_t mode)
{
    std::string p = path(rel);
    // O_EXCL turns a name used twice into an error instead of silently reusing the earlier file.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("open " + p);
    // Extending an empty file with ftruncate leaves a hole, so a huge size takes no data blocks.
    // On failure the half-made file is removed.
    if (size > 0 && ftruncate(fd, size) != 0) {
        int e = errno;
        close(fd);
        unlink(p.c_str());
        errno = e;
        fail("ftruncate " + p);
    }
    if (fchmod(fd, mode) != 0)
        fail("fchmod " + p);
    close(fd);
    times_.emplace_back(rel, mtime);
}

void Fixture::symlink(const std::string& rel, const std::string& target, time_t mtime)
{
    std::string p = path(rel);
    // The leading :: selects the system call; without it the name would find this method. The
    // target is stored as text and not checked, so it may point at nothing.
    if (::symlink(target.c_str(), p.c_str()) != 0)
        fail("symlink " + p);
    times_.emplace_back(rel, mtime);
}

void Fixture::fifo(const std::string& rel, time_t mtime, mode_t mode)
{
    std::string p = path(rel);
    if (mkfifo(p.c_str(), 0600) != 0)
        fail("mkfifo " + p);
    if (chmod(p.c_str(), mode) != 0)
        fail("chmod " + p);
    times_.emplace_back(rel, mtime);
}

void Fixture::socket(const std::string& rel, time_t mtime)
{
    std::string p = path(rel);
    struct sockaddr_un addr { };
    addr.sun_family = AF_UNIX;
    // The path must leave room for its closing NUL: Linux gives sun_path 108 bytes, so 107
    // characters is the longest that passes.
    if (p.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + p);
    memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        fail("socket");
    if (bind(s, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        close(s);
        fail("bind " + p);
    }
    // bind created the file system entry, and closing the descriptor does not remove it, so the
    // socket file stays for the test.
    close(s);
    if (chmod(p.c_str(), 0644) != 0)
        fail("chmod " + p);
    times_.emplace_back(rel, mtime);
}

void Fixture::stamp(const std::string& rel, time_t mtime)
{
    setTime(AT_FDCWD, path(rel).c_str(), mtime, path(rel));
    times_.emplace_back(rel, mtime);
}

void Fixture::rootTime(time_t mtime)
{
    // Kept apart from `times_` with its own flag, because 0 is a valid time and cannot mean "not
    // set".
    rootTime_ = mtime;
    rootTimeSet_ = true;
}

void Fixture::seal()
{
    for (const auto& [rel, t] : times_)
        setTime(AT_FDCWD, path(rel).c_str(), t, path(rel));
    // The root comes after the recorded entries and keeps its current time unless rootTime was
    // called.
    if (rootTimeSet_)
        setTime(AT_FDCWD, root.c_str(), rootTime_, root);
    // A file system that cannot hold a time clamps it silently: say so
    // rather than let a test fail on a date it never set.
    for (const auto& [rel, t] : times_) {
        struct stat st;
        if (lstat(path(rel).c_str(), &st) == 0 && st.st_mtim.tv_sec != t)
            throw std::runtime_error("the file system under " + root + " cannot hold the time "
                                     + std::to_string(static_cast<long long>(t)) + " of " + rel);
    }
}

std::vector<std::string> readdirOrder(const std::string& dir, Dots dots)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        fail("opendir " + dir);
    std::vector<std::string> names;
    while (struct dirent* e = readdir(d)) {
        bool dot = strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0;
        if (!dot || dots == Dots::Kept)
            names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

std::vector<std::string> subdirOrder(const std::string& dir)
{
    std::vector<std::string> out;
    for (const std::string& n : readdirOrder(dir, Dots::Dropped)) {
        struct stat st;
        // lstat does not follow links, so a link to a directory is left out. A name that has
        // vanished since the read is skipped.
        if (lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            out.push_back(n);
    }
    return out;
}

std::string readFile(const std::string& path)
{
    std::string s;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened gives the same result as an empty one, so callers cannot tell
    // the two apart.
    if (fd < 0)
        return s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<size_t>(n));
    close(fd);
    return s;
}

std::string toDos(const std::string& hostPath)
{
    std::string s = hostPath;
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

void removeTree(const std::string& path)
{
    struct stat st;
    // A path that does not exist is no error, so removing the same tree twice does no harm.
    if (lstat(path.c_str(), &st) != 0)
        return;
    // A link at the top is unlinked itself; its target stays untouched.
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.c_str());
        return;
    }
    chmod(path.c_str(), 0700);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail("open " + path);
    // clearDir closes `fd`, so it must not be used or closed again here. The directory must be
    // empty before rmdir can succeed.
    clearDir(fd, path);
    rmdir(path.c_str());
}

void makeChain(const std::string& parent, const std::string& name, int depth,
               const std::string& leaf, off_t size, time_t mtime)
{
    // The way down holds one directory open at a time and steps by single names. With a depth of 0
    // the leaf lands in `parent` itself.
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open " + parent);
    struct timespec ts[2];
    ts[0].tv_sec = mtime;
    ts[0].tv_nsec = 0;
    ts[1] = ts[0];
    for (int i = 0; i < depth; ++i) {
        if (mkdirat(fd, name.c_str(), 0755) != 0)
            fail("mkdirat " + name);
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        if (sub < 0)
            fail("openat " + name);
        fd = sub;
    }
    int f = openat(fd, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (f < 0)
        fail("openat " + leaf);
    if (size > 0 && ftruncate(f, size) != 0)
        fail("ftruncate " + leaf);
    // Stamped after ftruncate, which would otherwise set the modification time to now.
    futimens(f, ts);
    close(f);
    close(fd);
    // Times last, deepest first, so that no later change moves one.
    fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The second pass keeps the whole chain open, `depth` + 1 descriptors at once, so the
    // process's descriptor limit bounds the depth.
    std::vector<int> fds {fd};
    for (int i = 0; i < depth; ++i) {
        int sub = openat(fds.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sub < 0)
            fail("openat " + name);
        fds.push_back(sub);
    }
    // Runs from the last index down to 1. With a depth of 3 it stamps 3, 2 and 1; index 0 is
    // `parent`, whose time is left alone.
    for (size_t i = fds.size(); i-- > 1;)
        futimens(fds[i], ts);
    for (int f2 : fds)
        close(f2);
}

} // namespace vt
