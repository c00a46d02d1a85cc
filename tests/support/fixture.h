// Fixture trees for the tests: a private temporary folder in which entries are
// made with fixed modification times, sizes and modes, plus the helpers that
// read a directory back in the host's own order.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

namespace vt {

// Seconds since the epoch for a date and time in UTC.
time_t utc(int year, int month, int day, int hour, int minute, int second);

// The time of every entry made without one: 2020-01-02 03:04:00 UTC.
inline const time_t FIXED_TIME = utc(2020, 1, 2, 3, 4, 0);

// Entry times that the tables of cases use, and how a listing line shows each.
inline const time_t T1 = utc(1980, 3, 5, 9, 7, 59);     //  5/03/1980  9:07
inline const time_t T2 = utc(1980, 11, 21, 14, 30, 0);  // 21/11/1980 14:30
inline const time_t T3 = utc(2024, 12, 31, 23, 59, 58); // 31/12/2024 23:59
inline const time_t T4 = utc(1999, 1, 9, 0, 5, 30);     //  9/01/1999  0:05
inline const time_t T5 = utc(2010, 10, 10, 10, 10, 10); // 10/10/2010 10:10

// A temporary folder that is removed with everything in it when the object
// goes. Every entry is named by a path relative to `root`, with '/' between
// components. Entry times are recorded and put back by `seal`, because adding
// an entry to a directory changes that directory's time.
struct Fixture {
    std::string root; // absolute host path, no trailing slash; what tests keep
                      // beside it, named root + "-" + anything, goes with it

    explicit Fixture(const std::string& tag = "vexil");
    ~Fixture();
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    std::string path(const std::string& rel) const; // root + "/" + rel
    // The root as an absolute DOS path ("\tmp\vexil-ab12CD"), no trailing '\'.
    std::string dos() const;

    void dir(const std::string& rel, time_t mtime = FIXED_TIME, mode_t mode = 0755);
    // A regular file of `size` bytes (a sparse one: sizes cost no disk).
    void file(const std::string& rel, off_t size = 0, time_t mtime = FIXED_TIME,
              mode_t mode = 0644);
    void symlink(const std::string& rel, const std::string& target, time_t mtime);
    void fifo(const std::string& rel, time_t mtime, mode_t mode = 0644);
    void socket(const std::string& rel, time_t mtime);
    // Sets the time of an entry now (a symbolic link itself, not its target).
    void stamp(const std::string& rel, time_t mtime);
    // The time the fixture's own root directory gets at `seal`.
    void rootTime(time_t mtime);
    // Puts back every recorded time; call after the last entry is made.
    void seal();

private:
    std::vector<std::pair<std::string, time_t>> times_;
    time_t rootTime_ = 0;
    bool rootTimeSet_ = false;
};

// Whether a directory's names include "." and "..".
enum class Dots {
    Kept,
    Dropped
};

// The names in a directory in the order readdir gives: with "." and ".."
// where they come (as a listing shows them), or without.
std::vector<std::string> readdirOrder(const std::string& dir, Dots dots = Dots::Kept);

// A directory's subdirectories (real directories, not links to them; not "."
// or "..") in readdir order.
std::vector<std::string> subdirOrder(const std::string& dir);

// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string& path);

// Replaces every '/' by '\'.
std::string toDos(const std::string& hostPath);

// Removes a tree however deep (works below the kernel's path-length limit).
void removeTree(const std::string& path);

// Makes a chain of `depth` nested directories named `name` under the existing
// directory `parent`, each with time `mtime`, and in the deepest one a file
// `leaf` of `size` bytes with time `mtime`. Works past the path-length limit.
void makeChain(const std::string& parent, const std::string& name, int depth,
               const std::string& leaf, off_t size, time_t mtime);

} // namespace vt
