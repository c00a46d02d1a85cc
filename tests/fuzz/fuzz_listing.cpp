// Fuzzes the listing line with any name, attributes, size, stamp and
// directory text. Standard output is a memory file, so each line can be
// read back: the name byte for byte within the first 12 columns' reach, the
// directory mark or the size, the directory text, and the line end.
#include "app/globals.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "search/listing.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int fd = memfd_create("listing", 0);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
        abort();
    close(fd);
    openListing();
    return 0;
}

static std::string readBack()
{
    std::string text;
    off_t size = lseek(STDOUT_FILENO, 0, SEEK_END);
    text.resize(static_cast<size_t>(size));
    if (pread(STDOUT_FILENO, text.data(), text.size(), 0) != size)
        abort();
    if (ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0)
        abort();
    return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // attributes (1), size (8), stamp (4), name length (1), name, directory
    if (size < 14)
        return 0;
    DirEntry entry = {};
    entry.attributes = data[0];
    memcpy(&entry.size, data + 1, 8);
    uint32_t stamp;
    memcpy(&stamp, data + 9, 4);
    size_t nameLength = data[13] < size - 14 ? data[13] : size - 14;
    if (nameLength == 0)
        return 0; // the host never reports an empty name
    std::string name(reinterpret_cast<const char*>(data + 14), nameLength);
    std::string dir(reinterpret_cast<const char*>(data + 14 + nameLength), size - 14 - nameLength);
    entry.name = name.data();
    entry.nameLength = static_cast<unsigned>(name.size());
    entry.stamp = stamp;
    stampFields = decodeStamp(stamp);

    writeListingLine(entry, dir.data(), static_cast<unsigned>(dir.size()));
    passOnListing();
    std::string line = readBack();

    std::string end = " " + dir + "\r\n";
    if (line.size() < end.size() + 12
        || line.compare(line.size() - end.size(), end.size(), end) != 0)
        abort();
    // The name comes after the spaces that fill its 12 columns, whatever
    // it is made of; then the directory mark, or a blank and the size.
    bool found = false;
    for (size_t pad = 0; pad <= 12 && !found; pad++) {
        if (line.find_first_not_of(' ') < pad || line.compare(pad, name.size(), name) != 0)
            continue;
        std::string after = line.substr(pad + name.size());
        if (entry.attributes & ATTR_DIRECTORY)
            found = after.compare(0, 13, "   Directory ") == 0;
        else
            found = after.size() > 9 && after[0] == ' ' && after[8] >= '0' && after[8] <= '9';
    }
    if (!found)
        abort();
    return 0;
}
