// The processors this process may run on (processors.h): the affinity
// mask, cut to the control group's CPU quota (cgroup v2 cpu.max), so that
// a run under `taskset` or in a container starts no more threads than it
// can run at once.
#include "platform/linux/search/processors.h"

#include "platform/linux/run/stdfds.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Reads a small text file into `text`; its length, or -1.
int readSmallFile(const char* path, char* text, int room)
{
    // Off 0 to 2 as every descriptor of the run's, even for this moment.
    int fd = keepOffStandard(open(path, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return -1;
    int length = 0;
    while (length < room - 1) {
        ssize_t n = read(fd, text + length, static_cast<size_t>(room - 1 - length));
        if (n <= 0)
            break;
        length += static_cast<int>(n);
    }
    close(fd);
    text[length] = 0;
    return length;
}

// The quota as whole processors (rounded up), or 0 when there is none.
int quotaProcessors()
{
    // "0::/the/group" names the process's group in the unified hierarchy.
    char groups[1024];
    if (readSmallFile("/proc/self/cgroup", groups, sizeof groups) <= 0)
        return 0;
    const char* line = strstr(groups, "0::");
    if (!line)
        return 0;
    line += 3;
    const char* end = strchr(line, '\n');
    size_t length = end ? static_cast<size_t>(end - line) : strlen(line);
    char path[1200];
    const char prefix[] = "/sys/fs/cgroup";
    if (length + sizeof prefix + sizeof "/cpu.max" > sizeof path)
        return 0;
    memcpy(path, prefix, sizeof prefix - 1);
    memcpy(path + sizeof prefix - 1, line, length);
    strcpy(path + sizeof prefix - 1 + length,
           length > 0 && line[length - 1] == '/' ? "cpu.max" : "/cpu.max");
    char text[64];
    if (readSmallFile(path, text, sizeof text) <= 0 || strncmp(text, "max", 3) == 0)
        return 0;
    char* rest;
    long quota = strtol(text, &rest, 10);
    long period = strtol(rest, nullptr, 10);
    if (quota <= 0 || period <= 0)
        return 0;
    return static_cast<int>((quota + period - 1) / period);
}

} // namespace

int processorsAllowed()
{
    int count = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        count = online > 0 ? static_cast<int>(online) : 1;
    }
    int quota = quotaProcessors();
    if (quota > 0 && quota < count)
        count = quota;
    return count < 1 ? 1 : count;
}
