// Fuzzes the argument split and the search set-up built from it, by what
// must hold for any bytes: the start directory is the argument up to a point
// just after a separator or colon, with no separator or colon after that
// point, and ends with a separator; the name part holds no dot and the
// extension part begins with one, each within its cut and a prefix of what
// follows the directory; the file pattern is the two joined; and the set-up
// of the start directory and file pattern, typed again, is the same.
#include "app/globals.h"
#include "app/split.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

static bool endsDirectory(char c)
{
    return isSeparator(c) || c == ':';
}

static void check(bool condition)
{
    if (!condition)
        abort();
}

static std::string str(const auto& text)
{
    return std::string(text.chars, text.length);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A directory part past what the text holds is cut: another property.
    if (size >= DIR_PART_MAX)
        return 0;
    const std::string argument(reinterpret_cast<const char*>(data), size);
    buildSearchSetup(argument.data(), static_cast<unsigned>(size));
    const std::string dir = str(searchSetup.startDir), name = str(searchSetup.namePart),
                      ext = str(searchSetup.extPart), pattern = str(searchSetup.filePattern);

    // The start directory ends with a separator; what it took of the
    // argument is all of it but a backslash added after a part that ended
    // with none (a colon, or nothing at all).
    check(!dir.empty() && isSeparator(dir.back()));
    size_t taken = dir.size();
    if (argument.compare(0, taken, dir) != 0) {
        taken--;
        check(dir.back() == '\\' && argument.compare(0, taken, dir, 0, taken) == 0);
        check(taken == 0 || argument[taken - 1] == ':');
    }
    // It ends where the last separator or colon is: none follows.
    check(taken == 0 || endsDirectory(argument[taken - 1]));
    const std::string rest = argument.substr(taken);
    for (char c : rest)
        check(!endsDirectory(c));

    // The name part: what precedes the first dot, cut to 8, or "*" when that
    // is empty; the extension part: the rest from that dot, cut to 4, or
    // ".*" when there is no dot.
    check(name.size() >= 1 && name.size() <= 8 && name.find('.') == std::string::npos);
    check(ext.size() >= 1 && ext.size() <= 4 && ext[0] == '.');
    size_t dot = rest.find('.');
    size_t before = dot == std::string::npos ? rest.size() : dot;
    if (before == 0)
        check(name == "*");
    else
        check(rest.compare(0, name.size(), name) == 0
              && (name.size() == 8 || name.size() == before));
    if (dot == std::string::npos)
        check(ext == ".*");
    else
        check(rest.compare(dot, ext.size(), ext) == 0
              && (ext.size() == 4 || dot + ext.size() == rest.size()));
    check(pattern == name + ext);

    // Typed again, the start directory and the file pattern give the same
    // set-up: nothing in them is split or filled differently.
    const std::string again = dir + pattern;
    buildSearchSetup(again.data(), static_cast<unsigned>(again.size()));
    check(str(searchSetup.startDir) == dir && str(searchSetup.filePattern) == pattern);
    return 0;
}
