// Interposed write for one test (LD_PRELOAD): the last line of an ending
// written by a thread other than the main one (a short write that ends in a
// line break: the signal thread's clean line) is followed by a pause of
// 300 ms, so that any other thread that still writes the listing meanwhile
// is seen to do so.
#include <dlfcn.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* data, size_t length)
{
    using Write = ssize_t (*)(int, const void*, size_t);
    static Write next = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
    ssize_t written = next(fd, data, length);
    const char* bytes = static_cast<const char*>(data);
    if (gettid() != getpid() && length >= 2 && length <= 8
        && memcmp(bytes + length - 2, "\r\n", 2) == 0) {
        const timespec pause = {0, 300 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return written;
}
