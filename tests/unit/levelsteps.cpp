// Steps over the levels for the tests of the levels.
#include "levelsteps.h"

#include <dirent.h>
#include <stdint.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

// The parent's descriptor comes first because the name is opened relative to it. Until addLevel
// runs, depth still counts only the levels above, so a failed step adds none.
std::string enter(const std::string& name, bool walked)
{
    if (!ensureOpen(depth - 1))
        return "the level above " + name + " could not get its descriptor back";
    Level& level = nextLevel();
    level.hostName = name;
    level.node = nullptr;
    level.read = false;
    level.parkedFresh = false;
    level.recordsFresh = false;
    int fd = openDirectory(levels[depth - 1].fd, name.c_str(), !walked);
    if (fd < 0)
        return "opening " + name + ": " + strerror(errno);
    struct stat st;
    // No level owns fd yet, so each early return from here must close it.
    if (fstat(fd, &st) != 0) {
        close(fd);
        return "fstat of " + name + ": " + strerror(errno);
    }
    // Asked before addLevel, since a walked level counts in the loop check and would match itself.
    if (walked && isBeingWalked(st)) {
        close(fd);
        return name + " taken for a loop";
    }
    addLevel(fd, st, walked, 0);
    return "";
}

int levelsOpen()
{
    int open = 0;
    for (size_t i = 0; i < depth; i++)
        open += levels[i].fd >= 0;
    return open;
}

bool holdsItsDirectory(size_t k)
{
    struct stat st;
    // Inode numbers repeat across file systems, so the device must match too.
    return levels[k].fd >= 0 && fstat(levels[k].fd, &st) == 0 && st.st_dev == levels[k].dev
        && st.st_ino == levels[k].ino;
}

int openDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return -1;
    while (dirent* e = readdir(dir))
        count += e->d_name[0] != '.';
    closedir(dir);
    return count - 1; // the one reading the list
}

void leaveAll()
{
    // Without a base there is no level to keep or mark.
    if (depth == 0)
        return;
    leaveLevelsBelow(0);
    levels[0].textEnd = UINT32_MAX;
}

} // namespace lt
