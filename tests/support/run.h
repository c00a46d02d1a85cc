// Running a program the way the tests need it: given argv, working folder and
// environment (always TZ=UTC and LC_ALL=C), each of standard input, output and
// error chosen (captured pipe, file, /dev/full, closed, any descriptor), in a
// new session so that it has no controlling terminal; then its bytes and how
// it ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vt {

enum class Io {
    Capture, // a pipe that the test reads
    Null,    // /dev/null
    Full,    // /dev/full: every write fails with ENOSPC
    Closed,  // the descriptor is not open in the child
    File,    // `path`, created or truncated (or opened for reading for stdin)
    Fd,      // the descriptor `fd`, which the caller keeps and closes
};

struct Stream {
    Io kind = Io::Capture;
    std::string path;
    int fd = -1;
};

inline Stream capture()
{
    return {Io::Capture, {}, -1};
}
inline Stream devNull()
{
    return {Io::Null, {}, -1};
}
inline Stream devFull()
{
    return {Io::Full, {}, -1};
}
inline Stream closed()
{
    return {Io::Closed, {}, -1};
}
inline Stream toFile(const std::string& path)
{
    return {Io::File, path, -1};
}
inline Stream useFd(int fd)
{
    return {Io::Fd, {}, fd};
}

struct RunSpec {
    std::string program;
    std::vector<std::string> args; // argv[1...]
    std::string cwd;               // empty: the test's own
    std::vector<std::string> env;  // "NAME=value" added to (or replacing) TZ=UTC, LC_ALL=C
    Stream in = devNull();
    Stream out = capture();
    Stream err = capture();
    int pipeSize = 0;        // F_SETPIPE_SZ for captured pipes (0: default)
    long maxFds = 0;         // RLIMIT_NOFILE for the child (0: unchanged)
    int timeoutSeconds = 60; // a watchdog against hangs, not a timing
};

// How a program ended.
struct Ending {
    bool exited = false; // ended by exit: `code` holds the status
    int code = -1;
    int signal = 0;        // ended by this signal
    bool timedOut = false; // killed by the watchdog
};

struct RunResult : Ending {
    std::string out, err; // captured bytes (empty for streams not captured)
};

// A started program whose captured output is read step by step.
struct Child {
    pid_t pid = -1;
    int outFd = -1, errFd = -1; // read ends of captured pipes, -1 otherwise
    RunResult result;
    long deadlineMs = 0;
    bool reaped = false; // its end was already collected
};

Child start(const RunSpec& spec);
// Reads captured output until the child's standard error (or output, with
// `fromErr` false) holds at least `bytes` bytes, or it ends. True if reached.
bool readAtLeast(Child& child, size_t bytes, bool fromErr = true);
// Reads until the chosen stream contains `needle`, or it ends. True if found.
bool readUntil(Child& child, const std::string& needle, bool fromErr = true);
// Reads everything that is there now, without waiting.
void drain(Child& child);
// Stops the child (SIGSTOP) and waits until the system reports it stopped.
bool stopChild(Child& child);
// Reads to the end of every captured stream and waits for the child's end.
RunResult finish(Child& child);

RunResult run(const RunSpec& spec);

// Describes how a program ended, for failure messages: "exit 0", "signal 9".
std::string describe(const Ending& e);

// Shows bytes with every control byte, backslash and byte >= 0x7F escaped,
// so that a failure message compares two outputs readably.
std::string visible(std::string_view bytes);

} // namespace vt
