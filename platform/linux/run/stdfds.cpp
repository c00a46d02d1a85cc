// Descriptors kept off standard input, output and error.
#include "platform/linux/run/stdfds.h"

#include <fcntl.h>
#include <unistd.h>

int keepOffStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}
