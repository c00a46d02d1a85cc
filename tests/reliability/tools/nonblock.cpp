// Runs a command with its standard output switched to non-blocking, as a
// program that shares the same open output (a terminal or a pipe) may leave
// it: writes then refuse with EAGAIN whenever the reader is behind.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: nonblock COMMAND ARG...\n");
        return 2;
    }
    int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) {
        perror("nonblock");
        return 2;
    }
    execvp(argv[1], argv + 1);
    perror("nonblock");
    return 127;
}
