// Fuzzes the directory search on a small real tree (made under /tmp, and
// the working folder: give the fuzzer absolute paths): DOS paths of any bytes
// (drives, both separators, doubled ones, . and .., names in any case,
// links, loops) searched, nested and continued in any order, as the walk and
// stranger callers would. Every status is one the search defines, and every
// entry reported has a name that matches the search's pattern key.
#include "platform/dirsearch.h"
#include "platform/common/match83.h"
#include "platform/linux/search/readahead.h"

#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

static void makeFile(const char* path)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        close(fd);
}

static char root[] = "/tmp/vexil-fuzz-tree.XXXXXX";

static void removeTree()
{
    if (chdir("/") == 0) {
        std::string command = std::string("rm -rf ") + root;
        if (system(command.c_str()) != 0)
            fprintf(stderr, "fuzz_dirsearch: %s left behind\n", root);
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!mkdtemp(root) || chdir(root) != 0)
        abort();
    atexit(removeTree);
    const char* dirs[] = {"DOCS",   "DOCS/LETTERS",  "DOCS/letters2", "docs.old",
                          "Mixed",  "Mixed/In.Side", ".hidden",       "deep",
                          "deep/a", "deep/a/b",      "deep/a/b/c"};
    for (const char* d : dirs)
        mkdir(d, 0755);
    const char* files[] = {
        "README.TXT",          "readme.txt",       "DOCS/A.TXT", "DOCS/LETTERS/B.DOC",
        "Mixed/jquery.min.js", "deep/a/b/c/x.y.z", ".profile",   "noext"};
    for (const char* f : files)
        makeFile(f);
    if (symlink(".", "self") || symlink("..", "up") || symlink("DOCS", "docs-link")
        || symlink("loop2", "loop1") || symlink("loop1", "loop2") || symlink("nowhere", "dangling"))
        abort();
    return 0;
}

static void checkEntry(int status, const DirEntry& entry)
{
    if (status != SEARCH_FOUND && status != SEARCH_FILE_NOT_FOUND && status != SEARCH_PATH_NOT_FOUND
        && status != SEARCH_ACCESS_DENIED && status != SEARCH_NO_MORE_FILES)
        abort();
    if (status != SEARCH_FOUND)
        return;
    if (entry.nameLength == 0 || entry.nameLength > 255 || !entry.name
        || strnlen(entry.name, 256) != entry.nameLength)
        abort();
    if (!matchesKey(entry.search.key, entry.name, entry.nameLength))
        abort();
}

// Input: operations, each one byte and then, for a new search, a pattern
// ended by a NUL byte. The low bits of the byte pick one of four searches;
// bit 2 begins a new search on it (else it continues), bit 3 asks for the
// name and kind only, bit 4 leaves directories and hidden entries out, bit
// 5 hints how much of the pattern the last one began with (as much as it
// truly did, as the walk knows it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DirEntry entries[4] = {};
    bool live[4] = {false, false, false, false};
    size_t at = 0;
    int operations = 0;
    while (at < size && operations++ < 64) {
        uint8_t op = data[at++];
        int slot = op & 3;
        DirEntry& entry = entries[slot];
        if (op & 4) {
            const char* pattern = reinterpret_cast<const char*>(data + at);
            size_t length = strnlen(pattern, size - at);
            at += length + 1;
            std::string text(pattern, length);
            static std::string last;
            if (op & 32) {
                unsigned kept = 0;
                while (kept < text.size() && kept < last.size() && text[kept] == last[kept])
                    kept++;
                hintTextKept(kept);
            }
            last = text;
            uint8_t mask = (op & 16) ? ATTR_READ_ONLY | ATTR_ARCHIVE : ATTR_ANY;
            SearchDetail detail = (op & 8) ? DETAIL_NAME_AND_KIND : DETAIL_FULL;
            int status = beginSearch(text.data(), static_cast<unsigned>(text.size()), mask, detail,
                                     entry);
            checkEntry(status, entry);
            live[slot] = true;
        } else if (live[slot]) {
            checkEntry(continueSearch(entry), entry);
        }
    }
    // No reading left in flight past the input: the next one starts from
    // what the walk holds alone, whatever the workers' timing. Without it,
    // the leak check that runs between inputs, while workers still hold
    // requests, now and then reports as lost nodes that the walk frees
    // later: run 120,000 inputs without settling and the nodes alive at an
    // input's end come and go (6 to 147) with no floor that rises.
    settleReadAhead();
    return 0;
}
