// Whether a worker's reading still stands when the walk comes to its
// directory: the status the name leads to then, against the reading's.
#include "platform/linux/search/reading.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(Reading, StandsOnlyWhileItsDirectoryIsUnchanged)
{
    const int64_t second = 1000 * 1000 * 1000;
    Reading reading;
    reading.dev = 7;
    reading.ino = 42;
    reading.mtime = {1000, 500};
    reading.ctime = {1000, 600};
    reading.readAt = {1010, 0}; // ten seconds after the last change
    struct stat base;
    memset(&base, 0, sizeof base);
    base.st_mode = S_IFDIR | 0755;
    base.st_dev = 7;
    base.st_ino = 42;
    base.st_mtim = reading.mtime;
    base.st_ctim = reading.ctime;

    struct Case {
        const char* what;
        void (*change)(struct stat&, Reading&);
        bool stands;
    };
    const Case cases[] = {
        {"unchanged", [](struct stat&, Reading&) {}, true},
        {"an entry added or removed: both times moved",
         [](struct stat& s, Reading&) {
             s.st_mtim.tv_nsec++;
             s.st_ctim.tv_nsec++;
         },
         false},
        {"changed, then its time set back: the change time moved",
         [](struct stat& s, Reading&) { s.st_ctim.tv_sec++; }, false},
        {"the modification time alone moved", [](struct stat& s, Reading&) { s.st_mtim.tv_sec--; },
         false},
        {"another directory put in its place", [](struct stat& s, Reading&) { s.st_ino = 43; },
         false},
        {"on another device", [](struct stat& s, Reading&) { s.st_dev = 8; }, false},
        {"the name now leads to a file",
         [](struct stat& s, Reading&) { s.st_mode = S_IFREG | 0644; }, false},
        // A change in the same step of the clock as the reading may leave
        // the times as they were: only a reading begun well after the last
        // change is trusted on the times.
        {"read in the same clock step as its last change",
         [](struct stat&, Reading& r) {
             r.readAt = {1000, 700};
         },
         false},
        {"read just under the coarsest step after it",
         [](struct stat&, Reading& r) {
             r.readAt = {1000, 600};
             r.readAt.tv_sec += TIME_STEP_NS / second;
             r.readAt.tv_nsec += TIME_STEP_NS % second;
         },
         false},
        {"read just past the coarsest step after it",
         [](struct stat&, Reading& r) {
             r.readAt = {1000, 601};
             r.readAt.tv_sec += TIME_STEP_NS / second;
             r.readAt.tv_nsec += TIME_STEP_NS % second;
         },
         true},
        {"its change time after the reading began (a clock set back)",
         [](struct stat&, Reading& r) {
             r.readAt = {999, 0};
         },
         false},
    };
    for (const Case& c : cases) {
        struct stat now = base;
        Reading r;
        r.dev = reading.dev;
        r.ino = reading.ino;
        r.mtime = reading.mtime;
        r.ctime = reading.ctime;
        r.readAt = reading.readAt;
        c.change(now, r);
        EXPECT_EQ(unchangedSince(r, now), c.stands) << c.what;
    }
}
