// keytest: what the key test after every listed entry costs. Lists 200,000
// matches with vexil's console on a fresh pseudo-terminal (read and dropped
// as fast as it comes, as a terminal takes it in), once with the program as
// built and once with the key test compiled out, in interleaved rounds, and
// prints the median times and how far apart they are. PTYRUN is the
// terminal runner (bench/ptyrun).
//
//   keytest [-n MATCHES] [-r ROUNDS] [-t] PTYRUN VEXIL VEXIL_NO_KEY_TEST
//   -n  matches to list (default 200000: 200 directories of 1000 files)
//   -r  rounds (default 9); each round runs both programs, in turns first
//   -t  the listing on the terminal too (default: /dev/null, so the walk
//       itself is timed rather than the terminal)
// The tree is made once under ${TMPDIR:-/tmp}/vexil-keytest-MATCHES and kept.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const int FILES_PER_DIR = 1000;

[[noreturn]] void die(const std::string& what)
{
    fprintf(stderr, "keytest: %s: %s\n", what.c_str(), strerror(errno));
    exit(2);
}

double seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// MATCHES empty files named *.txt in directories of FILES_PER_DIR; a marker
// file (no match) says the tree is complete.
std::string makeTree(long matches)
{
    const char* tmp = getenv("TMPDIR");
    std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexil-keytest-"
        + std::to_string(matches);
    std::string marker = root + "/complete";
    if (access(marker.c_str(), F_OK) == 0)
        return root;
    fprintf(stderr, "keytest: making %ld files under %s\n", matches, root.c_str());
    mkdir(root.c_str(), 0755);
    for (long made = 0, dir = 0; made < matches; dir++) {
        char path[4096];
        snprintf(path, sizeof path, "%s/d%04ld", root.c_str(), dir);
        if (mkdir(path, 0755) != 0 && errno != EEXIST)
            die(path);
        for (int i = 0; i < FILES_PER_DIR && made < matches; i++, made++) {
            snprintf(path, sizeof path, "%s/d%04ld/f%05d.txt", root.c_str(), dir, i);
            int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                die(path);
            close(fd);
        }
    }
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        die(marker);
    close(fd);
    return root;
}

struct Timing {
    double wall;   // seconds from start to end
    double cpu;    // the program's user and system time
    double user;   // its user time alone: where the key test runs
    bool complete; // the summary reported every match
};

// One run on a fresh terminal of 80x24, through the terminal runner; the
// runner's own share of the time is the same for both programs.
Timing runOnce(const char* ptyrun, const char* program, const std::string& root, long matches,
               bool listingOnTerminal)
{
    std::string argument = "\\" + root.substr(1) + "\\*.TXT";
    for (char& c : argument)
        if (c == '/')
            c = '\\';
    std::string screen = root + ".screen";

    double start = seconds();
    pid_t pid = fork();
    if (pid < 0)
        die("fork");
    if (pid == 0) {
        if (!listingOnTerminal) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
        }
        if (listingOnTerminal)
            execl(ptyrun, ptyrun, "--out", screen.c_str(), "--terminal-stdio", "--", program,
                  argument.c_str(), static_cast<char*>(nullptr));
        else
            execl(ptyrun, ptyrun, "--out", screen.c_str(), "--", program, argument.c_str(),
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        die("wait4");
    double wall = seconds() - start;
    Timing t;
    t.wall = wall;
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.user = static_cast<double>(usage.ru_utime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
    // The summary is at the end of what reached the terminal.
    std::string tail;
    int fd = open(screen.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        off_t size = lseek(fd, 0, SEEK_END);
        off_t from = size > 4096 ? size - 4096 : 0;
        char buffer[4096];
        ssize_t n = pread(fd, buffer, sizeof buffer, from);
        if (n > 0)
            tail.assign(buffer, static_cast<size_t>(n));
        close(fd);
    }
    std::string summary = std::to_string(matches) + " file(s) found";
    t.complete = WIFEXITED(status) && WEXITSTATUS(status) == 0
        && tail.find(summary) != std::string::npos;
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    long matches = 200000;
    int rounds = 9;
    bool listingOnTerminal = false;
    int opt;
    while ((opt = getopt(argc, argv, "n:r:t")) != -1) {
        if (opt == 'n')
            matches = atol(optarg);
        else if (opt == 'r')
            rounds = atoi(optarg);
        else if (opt == 't')
            listingOnTerminal = true;
        else
            return 2;
    }
    if (argc - optind != 3 || matches <= 0 || rounds <= 0) {
        fprintf(stderr,
                "usage: keytest [-n MATCHES] [-r ROUNDS] [-t] PTYRUN VEXIL VEXIL_NO_KEY_TEST\n");
        return 2;
    }
    const char* ptyrun = argv[optind];
    const char* programs[2] = {argv[optind + 1], argv[optind + 2]};
    const char* names[2] = {"key test as built", "key test compiled out"};
    signal(SIGPIPE, SIG_IGN);
    std::string root = makeTree(matches);

    // A first run of each warms the caches.
    for (const char* p : programs)
        if (!runOnce(ptyrun, p, root, matches, listingOnTerminal).complete) {
            fprintf(stderr, "keytest: %s did not list all %ld matches\n", p, matches);
            return 1;
        }
    std::vector<double> wall[2], cpu[2], user[2];
    for (int r = 0; r < rounds; r++) {
        for (int k = 0; k < 2; k++) {
            int which = (r + k) % 2;
            Timing t = runOnce(ptyrun, programs[which], root, matches, listingOnTerminal);
            if (!t.complete) {
                fprintf(stderr, "keytest: %s did not list all %ld matches\n", programs[which],
                        matches);
                return 1;
            }
            wall[which].push_back(t.wall);
            cpu[which].push_back(t.cpu);
            user[which].push_back(t.user);
        }
    }
    printf("%ld matches, listing %s, console on a pseudo-terminal, median of %d rounds\n", matches,
           listingOnTerminal ? "on the terminal" : "to /dev/null", rounds);
    for (int k = 0; k < 2; k++)
        printf("  %-22s wall %8.1f ms   cpu %8.1f ms   user %7.1f ms\n", names[k],
               median(wall[k]) * 1e3, median(cpu[k]) * 1e3, median(user[k]) * 1e3);
    auto apart = [](const std::vector<double>* v) {
        return (median(v[0]) - median(v[1])) / median(v[1]) * 100;
    };
    printf("  difference             wall %+7.2f %%    cpu %+7.2f %%    user %+7.2f %%\n",
           apart(wall), apart(cpu), apart(user));
    // The fastest run of each is the least disturbed by whatever else the
    // machine does.
    double best[2] = {*std::min_element(wall[0].begin(), wall[0].end()),
                      *std::min_element(wall[1].begin(), wall[1].end())};
    printf("  fastest runs           wall %8.1f ms and %.1f ms: %+.2f %%\n", best[0] * 1e3,
           best[1] * 1e3, (best[0] - best[1]) / best[1] * 100);
    return 0;
}
