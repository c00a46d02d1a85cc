// Interposed write for one test (LD_PRELOAD): a write that gives the scroll
// region back, made by any thread but the main one, is followed by a pause
// of 300 ms, so that the main thread goes on meanwhile as it may when the
// signal thread ends the run.
#include <dlfcn.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* data, size_t length)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    ssize_t written = next(fd, data, length);
    if (gettid() != getpid() && memmem(data, length, "\x1b[r", 3)) {
        const timespec pause = {0, 300 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return written;
}
