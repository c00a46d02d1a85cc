// Runs one command on a new pseudo-terminal as its controlling terminal, the
// way a person at a terminal starts it, and reports how it ended and whether
// it left the terminal's modes as it found them.
//
//   ptyrun [--out FILE] [--wait TEXT] [--raw] [--stuck] [--signal N] [--keys TEXT]
//          [--hangup] [--mark FILE] [--fds] [--close FD]... [--stdout FILE]
//          [--timeout SECONDS] -- COMMAND ARG...
//
// --wait waits until TEXT has appeared on the terminal (with --raw, also
// until the command has switched the terminal out of canonical input; with
// --stuck, also until the command's main thread sits in one system call
// other than a read, write or wait of its own: a file server that stopped
// answering holds it there); then --fds stops reading the terminal until
// the command blocks writing to it and lists the command's open
// descriptors, --signal sends it signal N, --keys types TEXT on the
// terminal, --hangup closes the terminal's far side (the terminal goes
// away), and --mark creates FILE. Prints "fd N TARGET" lines, then
// "status exit N" or "status signal N", "elapsed SECONDS" (from the action
// to the end), then "modes restored" or "modes changed ..." ("modes gone"
// after --hangup).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "ptyrun: %s: %s\n", what, strerror(errno));
    exit(3);
}

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void listDescriptors(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd) {
        char target[4096];
        ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n < 0) continue;
        target[n] = 0;
        printf("fd %d %s\n", fd, target);
    }
}

// Whether the main thread of `pid` sits in one system call that is not a
// read, write, poll or sleep: the same call seen twice, 100 ms apart.
bool heldInSystemCall(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    std::string first;
    for (int look = 0; look < 2; ++look) {
        char call[256] = {0};
        FILE* f = fopen(path.c_str(), "r");
        size_t got = f ? fread(call, 1, sizeof call - 1, f) : 0;
        if (f) fclose(f);
        if (got == 0 || call[0] < '0' || call[0] > '9') return false;
        long number = strtol(call, nullptr, 10);
        // read, write, poll, nanosleep, rt_sigtimedwait, ppoll, clock_nanosleep
        for (long own : {0L, 1L, 7L, 35L, 128L, 271L, 230L})
            if (number == own) return false;
        if (look == 0) {
            first = call;
            usleep(100000);
        } else if (first != call) {
            return false;
        }
    }
    return true;
}

bool sameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* outPath = nullptr;
    const char* waitText = nullptr;
    const char* stdoutPath = nullptr;
    int signalNumber = 0;
    double timeout = 120;
    bool fds = false;
    bool raw = false;
    bool stuck = false;
    bool hangup = false;
    const char* keys = nullptr;
    const char* markPath = nullptr;
    std::vector<int> closeFds;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") { ++i; break; }
        if (a == "--fds") { fds = true; continue; }
        if (a == "--raw") { raw = true; continue; }
        if (a == "--stuck") { stuck = true; continue; }
        if (a == "--hangup") { hangup = true; continue; }
        if (i + 1 >= argc) { fprintf(stderr, "ptyrun: %s needs a value\n", argv[i]); return 3; }
        if (a == "--out") outPath = argv[++i];
        else if (a == "--wait") waitText = argv[++i];
        else if (a == "--signal") signalNumber = atoi(argv[++i]);
        else if (a == "--close") closeFds.push_back(atoi(argv[++i]));
        else if (a == "--stdout") stdoutPath = argv[++i];
        else if (a == "--keys") keys = argv[++i];
        else if (a == "--mark") markPath = argv[++i];
        else if (a == "--timeout") timeout = atof(argv[++i]);
        else { fprintf(stderr, "ptyrun: unknown option %s\n", argv[i]); return 3; }
    }
    if (i >= argc) { fprintf(stderr, "ptyrun: no command\n"); return 3; }

    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("pseudo-terminal");
    const char* slaveName = ptsname(master);
    winsize size = {24, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
    // Held open here so that the terminal outlives the command and its modes
    // can be read after it has gone.
    int slave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) fail("open terminal");
    termios before;
    if (tcgetattr(slave, &before) != 0) fail("tcgetattr");

    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        setsid();
        int tty = open(slaveName, O_RDWR);  // becomes the controlling terminal
        if (tty < 0) _exit(126);
        dup2(tty, 0); dup2(tty, 1); dup2(tty, 2);
        if (tty > 2) close(tty);
        if (stdoutPath) {
            int out = open(stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0) _exit(126);
            dup2(out, 1);
            close(out);
        }
        for (int fd : closeFds) close(fd);
        signal(SIGPIPE, SIG_DFL);
        execvp(argv[i], argv + i);
        _exit(127);
    }

    FILE* out = outPath ? fopen(outPath, "wb") : nullptr;
    std::string seen;
    bool waited = waitText == nullptr;
    int status = 0;
    bool ended = false;
    double deadline = now() + timeout;
    double actedAt = 0;
    while (true) {
        bool gotData = false;
        pollfd p = {master, POLLIN, 0};
        if (master < 0) {
            usleep(5000);
        } else if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char buffer[65536];
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                if (out) fwrite(buffer, 1, n, out);
                seen.append(buffer, n);
                gotData = true;
            }
        }
        if (!waited && !ended) {
            termios current;
            tcgetattr(slave, &current);
            if (seen.find(waitText) != std::string::npos && !(raw && (current.c_lflag & ICANON)) &&
                (!stuck || heldInSystemCall(pid))) {
                waited = true;
                if (fds) {
                    // Not read from now on, the terminal fills and the
                    // command blocks in a write: a point where it holds
                    // only the descriptors it keeps, none half-moved.
                    std::string syscallPath = "/proc/" + std::to_string(pid) + "/syscall";
                    for (;;) {
                        char call[64] = {0};
                        FILE* f = fopen(syscallPath.c_str(), "r");
                        size_t got = f ? fread(call, 1, sizeof call - 1, f) : 0;
                        if (f) fclose(f);
                        // Blocked in write or writev (a poll may be one that
                        // returns at once, which proves nothing).
                        long number = got ? strtol(call, nullptr, 10) : -1;
                        if (got == 0 || number == 1 || number == 20) break;
                        if (now() > deadline) break;
                        if (waitpid(pid, &status, WNOHANG) == pid) { ended = true; break; }
                        usleep(1000);
                    }
                    if (ended) {
                        printf("ended before blocking in a write\n");
                        continue;
                    }
                    kill(pid, SIGSTOP);
                    // The command is stopped once its state says so.
                    std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
                    for (;;) {
                        char stat[512] = {0};
                        FILE* f = fopen(statPath.c_str(), "r");
                        if (!f) break;
                        size_t got = fread(stat, 1, sizeof stat - 1, f);
                        fclose(f);
                        const char* end = strrchr(stat, ')');
                        if (got == 0 || !end || end[2] == 'T' || end[2] == 't' || end[2] == 'Z') break;
                        usleep(1000);
                    }
                    listDescriptors(pid);
                    kill(pid, SIGCONT);
                }
                actedAt = now();
                if (signalNumber) kill(pid, signalNumber);
                if (keys && write(master, keys, strlen(keys)) < 0) fail("type");
                if (hangup) {
                    close(master);
                    close(slave);
                    master = slave = -1;
                }
                if (markPath) {
                    int mark = open(markPath, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    if (mark >= 0) close(mark);
                }
            }
        }
        if (gotData) continue;
        if (ended) break;  // nothing more to read after the end
        if (waitpid(pid, &status, WNOHANG) == pid) { ended = true; continue; }
        if (now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            if (out) fclose(out);
            printf("timeout%s\n", waited ? "" : " waiting for the text");
            return 3;
        }
    }
    if (out) fclose(out);
    if (!waited) printf("ended before the text and the input mode showed\n");
    if (WIFEXITED(status)) printf("status exit %d\n", WEXITSTATUS(status));
    else printf("status signal %d\n", WTERMSIG(status));
    if (waited && actedAt > 0) printf("elapsed %.3f\n", now() - actedAt);
    if (slave < 0) {
        printf("modes gone\n");
        return 0;
    }
    termios after;
    tcgetattr(slave, &after);
    if (sameModes(before, after)) {
        printf("modes restored\n");
    } else {
        printf("modes changed: lflag %#o -> %#o, iflag %#o -> %#o, VMIN %d -> %d\n",
               (unsigned)before.c_lflag, (unsigned)after.c_lflag, (unsigned)before.c_iflag,
               (unsigned)after.c_iflag, before.c_cc[VMIN], after.c_cc[VMIN]);
    }
    return 0;
}
