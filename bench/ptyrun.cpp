// ptyrun: runs a command with a fresh pseudo-terminal of 80x24 as its
// controlling terminal, so that its console is a live terminal, while its
// standard input, output and error stay as given. Reads and drops what the
// command writes on the terminal, as a terminal emulator would take it in.
//
//   ptyrun [-m] [-o FILE] COMMAND [ARG...]
//   -m       prints the command's peak resident memory (KiB) on standard error
//   -o FILE  keeps what reached the terminal in FILE
// Exits with the command's exit status. One command at a time: the end of
// the run is told by the command's exit.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool showMemory = false;
    const char* keep = nullptr;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-'; arg++) {
        if (std::strcmp(argv[arg], "-m") == 0) showMemory = true;
        else if (std::strcmp(argv[arg], "-o") == 0 && arg + 1 < argc) keep = argv[++arg];
        else break;
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: ptyrun [-m] [-o FILE] COMMAND [ARG...]\n");
        return 2;
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("ptyrun: pseudo-terminal");
        return 2;
    }
    const char* slaveName = ptsname(master);
    struct winsize ws = {24, 80, 0, 0};
    ioctl(master, TIOCSWINSZ, &ws);
    int keepFd = -1;
    if (keep) {
        keepFd = open(keep, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (keepFd < 0) {
            std::perror(keep);
            return 2;
        }
    }

    // The parent holds the terminal open too, so that reading never ends
    // early while the command has none open (between start-up and its own
    // open of /dev/tty); the end comes from the command's exit instead.
    int hold = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    sigset_t childSignal;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childSignal, nullptr);
    int exited = signalfd(-1, &childSignal, SFD_CLOEXEC);
    if (hold < 0 || exited < 0) {
        std::perror("ptyrun: terminal");
        return 2;
    }

    pid_t child = fork();
    if (child < 0) {
        std::perror("ptyrun: fork");
        return 2;
    }
    if (child == 0) {
        // A new session, whose first terminal opened becomes its controlling
        // terminal; the descriptor itself is not needed after that.
        sigprocmask(SIG_UNBLOCK, &childSignal, nullptr);
        setsid();
        int slave = open(slaveName, O_RDWR);
        if (slave < 0) _exit(127);
        ioctl(slave, TIOCSCTTY, 0);
        close(slave);
        execvp(argv[arg], argv + arg);
        _exit(127);
    }

    static char buffer[65536];
    auto drain = [&](ssize_t n) {
        if (n > 0 && keepFd >= 0 && write(keepFd, buffer, size_t(n)) != n) keepFd = -1;
    };
    for (;;) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {exited, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) drain(read(master, buffer, sizeof buffer));
        if (fds[1].revents & POLLIN) break;
    }
    // The command is gone: take what it left on the terminal.
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) drain(n);
    int status = 0;
    struct rusage usage;
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (showMemory) std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
