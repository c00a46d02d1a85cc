// Fuzzes the argument split and the search set-up built from it: any bytes
// give a start directory ending in a backslash, parts within their cuts, and
// a file pattern that is the name part followed by the extension part.
#include "app/globals.h"
#include "app/split.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* argument = reinterpret_cast<const char*>(data);
    unsigned length = static_cast<unsigned>(size);
    buildSearchSetup(argument, length);
    const SearchSetup& s = searchSetup;

    // The directory part is the argument up to its last backslash or colon.
    unsigned rest = length;
    while (rest > 0 && argument[rest - 1] != '\\' && argument[rest - 1] != ':')
        rest--;
    if (s.startDir.length == 0 || s.startDir.chars[s.startDir.length - 1] != '\\')
        abort();
    if (memcmp(s.startDir.chars, argument, rest) != 0)
        abort();
    unsigned expectedDir = rest + (rest > 0 && argument[rest - 1] == '\\' ? 0 : 1);
    if (s.startDir.length != expectedDir)
        abort();

    if (s.namePart.length == 0 || s.namePart.length > 8 || s.extPart.length == 0
        || s.extPart.length > 4 || s.extPart.chars[0] != '.')
        abort();
    if (s.filePattern.length != s.namePart.length + s.extPart.length
        || memcmp(s.filePattern.chars, s.namePart.chars, s.namePart.length) != 0
        || memcmp(s.filePattern.chars + s.namePart.length, s.extPart.chars, s.extPart.length) != 0)
        abort();
    // The name part holds no dot; the extension part stops at nothing.
    if (memchr(s.namePart.chars, '.', s.namePart.length))
        abort();
    return 0;
}
