// The listing line, as it reaches a file.
#include "search/listing.h"
#include "app/globals.h"
#include "platform/console.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

// Writes one line with standard output on a temporary file and returns it.
static std::string line(const char* name, uint8_t attributes, uint64_t size, StampFields when,
                        const char* dir)
{
    char path[] = "/tmp/vexil-listing-XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    openListing();
    DirEntry entry = {};
    entry.name = name;
    entry.nameLength = static_cast<unsigned>(strlen(name));
    entry.attributes = attributes;
    entry.size = size;
    stampFields = when;
    writeListingLine(entry, dir, static_cast<unsigned>(strlen(dir)));
    closeListing();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text(4096, '\0');
    text.resize(static_cast<size_t>(pread(fd, text.data(), text.size(), 0)));
    close(fd);
    unlink(path);
    return text;
}

TEST(ListingLine, Layout)
{
    struct Case {
        const char* name;
        uint8_t attributes;
        uint64_t size;
        StampFields when;
        const char* dir;
        const char* expected;
    };
    const Case cases[] = {
        {"README.TXT",
         ATTR_ARCHIVE,
         512,
         {1980, 3, 5, 9, 7, 0},
         "C:\\DOCS\\",
         "  README.TXT      512    A  5/03/1980  9:07 C:\\DOCS\\\r\n"},
        {"LETTERS",
         ATTR_DIRECTORY,
         0,
         {1980, 11, 21, 14, 30, 0},
         "C:\\DOCS\\",
         "     LETTERS   Directory  21/11/1980 14:30 C:\\DOCS\\\r\n"},
        {"IO.SYS",
         ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE,
         128,
         {1980, 1, 1, 0, 0, 0},
         "C:\\",
         "      IO.SYS      128 RHSA  1/01/1980  0:00 C:\\\r\n"},
        {".",
         ATTR_DIRECTORY | ATTR_HIDDEN,
         0,
         {1980, 11, 21, 14, 30, 0},
         "C:\\DOCS\\LETTERS\\",
         "           .   Directory  21/11/1980 14:30 C:\\DOCS\\LETTERS\\\r\n"},
        // Values wider than their fields push the rest of the line right.
        {"averyverylongname.text",
         ATTR_ARCHIVE,
         123456789012ull,
         {2107, 12, 31, 23, 59, 58},
         "\\",
         "averyverylongname.text 123456789012    A 31/12/2107 23:59 \\\r\n"},
        // A volume label has no flag; unchecked fields pass through.
        {"LABEL",
         ATTR_VOLUME,
         0,
         {1985, 13, 0, 31, 63, 0},
         "\\",
         "       LABEL        0       0/13/1985 31:63 \\\r\n"},
        // Padding counts columns: e-acute is one, a CJK ideograph two.
        {"caf\xC3\xA9.txt",
         ATTR_ARCHIVE,
         1,
         {2000, 1, 2, 3, 4, 0},
         "\\",
         "    caf\xC3\xA9.txt        1    A  2/01/2000  3:04 \\\r\n"},
        {"\xE6\x97\xA5.c",
         ATTR_ARCHIVE,
         1,
         {2000, 1, 2, 3, 4, 0},
         "\\",
         "        \xE6\x97\xA5.c        1    A  2/01/2000  3:04 \\\r\n"},
        // Not UTF-8: a column a byte; in a file the bytes stay as they are.
        {"\xE9t\xE9\x1b[2J",
         ATTR_ARCHIVE,
         1,
         {2000, 1, 2, 3, 4, 0},
         "\\x\x01\\",
         "     \xE9t\xE9\x1b[2J        1    A  2/01/2000  3:04 \\x\x01\\\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(line(c.name, c.attributes, c.size, c.when, c.dir), c.expected) << c.name;
}
